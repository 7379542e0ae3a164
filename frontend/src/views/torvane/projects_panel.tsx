// The Torvane view's 项目 tab: a content project's agent outputs, the user's
// section drafts, 采纳/拒绝 of its learning candidates, the four exports and
// the rough cut with the files they wrote opening in the file panel, and 编排:
// a goal's plan, the team it needs, and 确认创建团队 once the user agrees.
// Every text from the back end or the model is shown as text.
import { useEffect, useState } from "preact/hooks";
import { FilePanel } from "../../components/file_panel";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import {
  confirmTeam, decideCandidate, exportKinds, followProjects, loadProjects, planOrchestration, projectsStore, runExport,
  saveSectionDraft, sectionIds, selectProject, type ProjectDetail, type ProjectSection, type ProjectsState,
} from "./projects_store";

function Notice({ state, section }: { state: ProjectsState; section: ProjectSection }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`torvane-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

function Outputs({ project }: { project: ProjectDetail }) {
  return (
    <section class="torvane-outputs">
      <h3>产出（{project.outputs.length}）</h3>
      {project.outputs.length === 0 ? <p class="muted">这个项目还没有智能体产出</p> : (
        <ul>
          {project.outputs.map((o, i) => (
            <li key={`${o.roleId}-${i}`} data-role={o.roleId}>
              <strong class="torvane-agent">{o.roleId}</strong> <span>{o.summary}</span>
              {o.artifact && <pre class="torvane-doc-text">{o.artifact}</pre>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function SectionDrafts({ state, project }: { state: ProjectsState; project: ProjectDetail }) {
  const [sectionId, setSectionId] = useState<string>(sectionIds[0]);
  const [content, setContent] = useDraft(project.drafts[sectionId] ?? "", [project.id, sectionId]);
  return (
    <section class="torvane-drafts">
      <h3>分段草稿</h3>
      <form onSubmit={(event) => { event.preventDefault(); void saveSectionDraft(project.id, sectionId, content); }}>
        <select aria-label="分段" value={sectionId} onChange={(event) => setSectionId(event.currentTarget.value)}>
          {sectionIds.map((id) => <option key={id} value={id}>{id}</option>)}
        </select>
        <textarea aria-label="草稿内容" data-section={sectionId} rows={6} value={content} onInput={(event) => setContent(event.currentTarget.value)} />
        <div class="torvane-row">
          <button type="submit" class="torvane-primary" disabled={state.busy.draft === true}>保存草稿</button>
        </div>
      </form>
      <Notice state={state} section="drafts" />
      {Object.keys(project.drafts).length > 0 && (
        <ul class="torvane-draft-list">
          {Object.entries(project.drafts).map(([id, text]) => (
            <li key={id} data-section={id}><strong>{id}</strong> <span>{text}</span></li>
          ))}
        </ul>
      )}
    </section>
  );
}

const statusNames: Record<string, string> = { accepted: "已采纳", rejected: "已拒绝", pending: "待定" };

function Candidates({ state, project }: { state: ProjectsState; project: ProjectDetail }) {
  return (
    <section class="torvane-candidates">
      <h3>学习候选</h3>
      {project.candidates.length === 0 ? <p class="muted">没有学习候选</p> : (
        <ul>
          {project.candidates.map((c) => (
            <li key={c.id} data-candidate={c.id}>
              <span>{c.statement || c.id}</span> <span class="muted torvane-candidate-status">{statusNames[c.status] ?? c.status}</span>
              <button type="button" disabled={state.busy[`candidate:${c.id}`] === true}
                      onClick={() => void decideCandidate(project.id, c.id, "accepted")}>采纳</button>
              <button type="button" disabled={state.busy[`candidate:${c.id}`] === true}
                      onClick={() => void decideCandidate(project.id, c.id, "rejected")}>拒绝</button>
            </li>
          ))}
        </ul>
      )}
      <Notice state={state} section="candidates" />
    </section>
  );
}

function Exports({ state, project }: { state: ProjectsState; project: ProjectDetail }) {
  const [open, setOpen] = useState<string | null>(null);
  const busy = exportKinds.some((k) => state.busy[k.channel] === true);
  return (
    <section class="torvane-exports">
      <h3>导出</h3>
      <div class="torvane-row">
        {exportKinds.map((kind) => (
          <button key={kind.channel} type="button" disabled={busy} onClick={() => void runExport(project.id, kind)}>
            {state.busy[kind.channel] === true && kind.channel === "torvane:media-plan-render" ? "正在渲染…" : kind.label}
          </button>
        ))}
      </div>
      <Notice state={state} section="exports" />
      {state.exports.map((result) => (
        <div key={result.kind} class="torvane-export" data-export={result.kind}>
          <strong>{result.kind}</strong>
          <ul>
            {result.paths.map((p) => (
              <li key={p.path}>
                <span class="muted">{p.label}</span>{" "}
                <button type="button" class="torvane-path" onClick={() => setOpen(open === p.path ? null : p.path)}>
                  {p.path}
                </button>
              </li>
            ))}
          </ul>
        </div>
      ))}
      {open && <FilePanel reference={open} />}
    </section>
  );
}

function Orchestration({ state }: { state: ProjectsState }) {
  const [goal, setGoal] = useState("");
  const plan = state.plan;
  return (
    <section class="torvane-orchestration">
      <h3>编排</h3>
      <form onSubmit={(event) => { event.preventDefault(); void planOrchestration(goal.trim()); }}>
        <input type="text" aria-label="编排目标" value={goal} placeholder="例如：小红书图文，介绍手冲咖啡"
               onInput={(event) => setGoal(event.currentTarget.value)} />
        <button type="submit" disabled={state.busy.plan === true}>生成计划</button>
      </form>
      {plan && (
        <div class="torvane-team-plan">
          <h4>步骤（{plan.steps.length}）</h4>
          <ol>{plan.steps.map((s) => <li key={s.id} data-step={s.id}>{s.title} <span class="torvane-agent">{s.agentId}</span></li>)}</ol>
          <h4>团队成员（{plan.members.length}）</h4>
          <ul>
            {plan.members.map((m) => (
              <li key={m.roleId} data-member={m.roleId}>
                <strong class="torvane-agent">{m.roleId}</strong> <span>{m.mission}</span>
                <span class="muted"> {m.skills.join("、")}</span>
              </li>
            ))}
          </ul>
          {!state.created && (
            <button type="button" class="torvane-primary" disabled={state.busy.create === true}
                    onClick={() => void confirmTeam(plan.goal)}>确认创建团队</button>
          )}
        </div>
      )}
      <Notice state={state} section="orchestration" />
      {state.created && (
        <dl class="torvane-facts torvane-created">
          <dt>运行</dt><dd>{state.created.runId}</dd>
          <dt>运行任务</dt><dd>{state.created.runtimeTaskId}</dd>
          <dt>团队会话</dt><dd>{state.created.sessionId}</dd>
          <dt>成员</dt><dd>{state.created.members.length}</dd>
          <dt>任务</dt><dd>{state.created.tasks}</dd>
        </dl>
      )}
    </section>
  );
}

export function ProjectsPanel() {
  const state = useLiveStore(projectsStore);
  useEffect(() => {
    followProjects();
    void loadProjects();
  }, []);
  const project = state.projects.find((p) => p.id === state.selected) ?? null;
  return (
    <div class="torvane-projects-tab">
      <section>
        <h3>内容项目（{state.projects.length}）</h3>
        {state.projects.length === 0 ? <p class="muted">还没有项目</p> : (
          <select aria-label="内容项目" value={state.selected} onChange={(event) => selectProject(event.currentTarget.value)}>
            {state.projects.map((p) => <option key={p.id} value={p.id}>{p.goal || p.id}</option>)}
          </select>
        )}
        <Notice state={state} section="list" />
      </section>
      {project && (
        <>
          <Outputs project={project} />
          <SectionDrafts state={state} project={project} />
          <Candidates state={state} project={project} />
          <Exports state={state} project={project} />
        </>
      )}
      <Orchestration state={state} />
    </div>
  );
}
