// The Torvane view: 设定 (the onboarding's state, the ten-step form saved at
// each step and reopened at its draft, 生成档案 with the style summary, the
// five-question conversation with 跳过, and the profile documents with 编辑
// for Soul, Agent and BrandProfile) and 运行 (the runner's live status, the
// content projects and 编排预览 of a goal) and 项目 (projects_panel.tsx). Every
// text from the back end or the model is shown as text.
import { render } from "preact";
import { useState } from "preact/hooks";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import { ProjectsPanel } from "./projects_panel";
import {
  followRunner, formSteps, generateProfile, loadProfile, loadRunner, previewPlan, saveDocument, saveStep,
  sendOnboarding, torvaneStore, type FormStep, type Section, type TorvaneState,
} from "./torvane_store";
import { followRunnerControl, loadRunnerControl } from "./runner_control_store";
import { RunnerControlTab } from "./runner_tab";
import "./torvane.css";
import { millisText } from "../time_text";
import { statusTextWord } from "../words";

function NoticeLine({ state, section }: { state: TorvaneState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`torvane-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

function StepInput({ step, value, onChange }: { step: FormStep; value: string | number | undefined;
                                                onChange: (v: string | number) => void }) {
  if (step.kind === "slider") {
    const current = typeof value === "number" ? value : 50;
    return (
      <div class="torvane-slider">
        <span>{step.left} {100 - current}</span>
        <input type="range" min={0} max={100} step={1} value={current} aria-label={step.title}
               onInput={(event) => onChange(Number(event.currentTarget.value))} />
        <span>{step.right} {current}</span>
      </div>
    );
  }
  const current = typeof value === "string" ? value : step.options[0].id;
  return (
    <div class="torvane-choices" role="radiogroup" aria-label={step.title}>
      {step.options.map((option) => (
        <label key={option.id}>
          <input type="radio" name={step.key} value={option.id} checked={current === option.id}
                 onChange={() => onChange(option.id)} />
          {option.label}
        </label>
      ))}
    </div>
  );
}

function InitializationForm({ state }: { state: TorvaneState }) {
  const [answers, setAnswers] = useDraft(state.answers, [state.loaded, state.profileRoot]);
  const index = state.stepIndex;
  const step = formSteps[index];
  const busy = state.busy.save === true || state.busy.generate === true;
  const withDefault = () => {
    const filled = { ...answers };
    for (const s of formSteps.slice(0, index + 1))
      if (filled[s.key] === undefined) filled[s.key] = s.kind === "slider" ? 50 : s.options[0].id;
    return filled;
  };
  const last = index === formSteps.length - 1;
  return (
    <section class="torvane-form">
      <h3>风格初始化（第 {index + 1}/{formSteps.length} 步）</h3>
      <p class="torvane-step-title">{step.title}</p>
      <StepInput step={step} value={answers[step.key]}
                 onChange={(v) => setAnswers((current) => ({ ...current, [step.key]: v }))} />
      <div class="torvane-row">
        <button type="button" disabled={busy || index === 0}
                onClick={() => void saveStep(withDefault(), index - 1)}>上一步</button>
        {!last && (
          <button type="button" class="torvane-primary" disabled={busy}
                  onClick={() => void saveStep(withDefault(), index + 1)}>下一步</button>
        )}
        {last && (
          <button type="button" class="torvane-primary" disabled={busy}
                  onClick={async () => {
                    const filled = withDefault();
                    if (await saveStep(filled, index)) await generateProfile(filled);
                  }}>
            {state.busy.generate === true ? "正在生成档案…" : "生成档案"}
          </button>
        )}
      </div>
      {state.busy.generate === true && <p class="torvane-notice muted">Ovanta 正在依次生成 Soul.md、BrandProfile.md 和写作技能…</p>}
      <NoticeLine state={state} section="form" />
      <NoticeLine state={state} section="synthesis" />
      {state.synthesis && (
        <div class="torvane-summary">
          <h4>{state.synthesis.summary.headline}</h4>
          <div class="torvane-chips">
            {state.synthesis.summary.chips.map((chip, i) => <span key={i} class="torvane-chip">{chip}</span>)}
          </div>
          <ul>{state.synthesis.summary.lines.map((line, i) => <li key={i}>{line}</li>)}</ul>
          <p class="muted">生成方式：{state.synthesis.mode === "agent-sequential" ? "由 AI 依次生成" : "部分使用默认模板"}</p>
          {state.synthesis.errors.length > 0 && (
            <ul class="torvane-errors">{state.synthesis.errors.map((e, i) => <li key={i}>{e}</li>)}</ul>
          )}
        </div>
      )}
    </section>
  );
}

function Conversation({ state }: { state: TorvaneState }) {
  const [input, setInput] = useState("");
  const busy = state.busy.turn === true;
  const send = async (text: string) => {
    await sendOnboarding(text);
    setInput("");
  };
  return (
    <section class="torvane-chat">
      <h3>对话设定（五个问题）</h3>
      <ol class="torvane-lines">
        {state.chat.map((line, i) => <li key={i} class={`torvane-line ${line.from}`}>{line.text}</li>)}
      </ol>
      {/* Once the first setup is done (here or by the form above), the questions are over. */}
      {(state.chatDone || state.completed) && state.chat.length === 0 && (
        <p class="torvane-chat-done muted">首次设定已完成，这里不再提问；可以在下面的档案文件里修改。</p>
      )}
      {!state.chatDone && !(state.completed && state.chat.length === 0) && (
        <form onSubmit={(event) => { event.preventDefault(); void send(input.trim()); }}>
          <input type="text" aria-label="回答" value={input} placeholder={state.chat.length ? "你的回答" : "说点什么开始设定"}
                 onInput={(event) => setInput(event.currentTarget.value)} />
          <button type="submit" disabled={busy}>{state.chat.length ? "回答" : "开始"}</button>
          {state.chat.length > 0 && <button type="button" disabled={busy} onClick={() => void send("跳过")}>跳过</button>}
        </form>
      )}
      <NoticeLine state={state} section="chat" />
    </section>
  );
}

const docRows: { key: keyof TorvaneState["docs"]; file: string; docType: string | null }[] = [
  { key: "soul", file: "Soul.md", docType: "soul" },
  { key: "agent", file: "Agent.md", docType: "agent" },
  { key: "brandProfile", file: "BrandProfile.md", docType: "brand_profile" },
  { key: "identity", file: "identity.md", docType: null },
  { key: "bootstrap", file: "BOOTSTRAP.md", docType: null },
];

// BrandProfile.md keeps its English headings and field names (the model and
// the file's readers rely on them); the window reads them in Chinese.
const brandProfileWords: Record<string, string> = {
  "Brand": "品牌", "Name": "名称", "Category": "品类", "Positioning": "定位", "Main Products": "主要商品",
  "Customer": "顾客", "Buyers": "购买人群", "Scenarios": "使用场景", "Motives": "购买动机", "Concerns": "顾虑",
  "Visual & Video Style": "视觉与视频风格", "Look": "画面观感", "Colors": "色彩", "Lighting": "光线", "Camera": "镜头",
  "Pace": "节奏", "Avoid": "避免", "Generation Rules": "生成规则", "Must Show": "必须出现", "Proof Points": "卖点佐证",
  "Scene Rules": "场景规则", "Copy Voice": "文案语气", "Claims": "宣传说法", "Forbidden": "禁止内容",
};

// identity.md's fields the same way, its time (milliseconds in the file) as
// the window writes a time.
const identityWords: Record<string, string> = {
  "Name": "名称", "Role": "角色", "Vibe": "风格", "Signature": "署名", "UpdatedAt": "更新于",
};

function shownIdentity(text: string): string {
  return text.replace(/^(-\s+)([A-Za-z]+):[ \t]*(.*)$/gm, (line, mark: string, label: string, value: string) => {
    if (!identityWords[label]) return line;
    const shown = label === "UpdatedAt" ? millisText(value.trim()) : value;
    return `${mark}${identityWords[label]}：${shown}`;
  });
}

// The documents keep the program's name where the model and the files'
// readers rely on it; the window names the product as the person knows it.
const productName = (text: string) => text.replace(/\bZarvo\b/g, "Ovanta");

function shownDocText(key: string, text: string): string {
  if (key === "identity") return shownIdentity(productName(text));
  if (key !== "brandProfile") return productName(text);
  return text
    .replace(/^(##\s+)(.+?)\s*$/gm, (line, mark: string, heading: string) =>
      brandProfileWords[heading] ? `${mark}${brandProfileWords[heading]}` : line)
    .replace(/^(-\s+)([A-Za-z &]+?):[ \t]*/gm, (line, mark: string, label: string) =>
      brandProfileWords[label] ? `${mark}${brandProfileWords[label]}：` : line);
}

function DocumentCard({ state, row }: { state: TorvaneState; row: (typeof docRows)[number] }) {
  const text = state.docs[row.key];
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useDraft(text, [text, editing]);
  if (row.key === "bootstrap" && text === "") return null;
  return (
    <article class="torvane-doc" data-doc={row.file}>
      <header>
        <strong>{row.file}</strong>
        {row.docType && !editing && <button type="button" onClick={() => setEditing(true)}>编辑</button>}
      </header>
      {editing ? (
        <form onSubmit={async (event) => {
          event.preventDefault();
          if (await saveDocument(row.docType ?? "", draft)) setEditing(false);
        }}>
          <textarea aria-label={row.file} rows={10} value={draft} onInput={(event) => setDraft(event.currentTarget.value)} />
          <div class="torvane-row">
            <button type="submit" class="torvane-primary" disabled={state.busy[`save:${row.docType}`] === true}>保存</button>
            <button type="button" onClick={() => setEditing(false)}>取消</button>
          </div>
        </form>
      ) : (
        <pre class="torvane-doc-text">{shownDocText(row.key, text)}</pre>
      )}
    </article>
  );
}

function ProfileTab({ state }: { state: TorvaneState }) {
  return (
    <div class="torvane-profile">
      <p class={`torvane-status ${state.completed ? "done" : ""}`}>
        {state.completed ? "首次设定已完成" : "首次设定尚未完成"}
      </p>
      <NoticeLine state={state} section="profile" />
      <InitializationForm state={state} />
      <Conversation state={state} />
      <section class="torvane-docs">
        <h3>档案文件</h3>
        <NoticeLine state={state} section="docs" />
        {docRows.map((row) => <DocumentCard key={row.key} state={state} row={row} />)}
      </section>
    </div>
  );
}

function RunnerTab({ state }: { state: TorvaneState }) {
  const [goal, setGoal] = useState("");
  const r = state.runner;
  const scheduled = Object.keys((r.scheduledTasks as Record<string, unknown>) ?? {}).length;
  const cycles = Object.keys((r.longCycleTasks as Record<string, unknown>) ?? {}).length;
  return (
    <div class="torvane-runner">
      <section>
        <h3>运行状态</h3>
        <dl class="torvane-facts">
          <dt>运行器</dt><dd>{r.enabled === true ? (r.isTicking === true ? "运行中" : "已启用") : "未启用"}</dd>
          <dt>状态</dt><dd>{typeof r.lastError === "string" ? statusTextWord(r.lastError) : "—"}</dd>
          <dt>定时任务</dt><dd>{scheduled}</dd>
          <dt>长周期任务</dt><dd>{cycles}</dd>
          <dt>当前项目</dt><dd>{typeof r.currentProjectId === "string" ? r.currentProjectId : "—"}</dd>
        </dl>
        <NoticeLine state={state} section="runner" />
      </section>
      <section>
        <h3>内容项目（{state.projects.length}）</h3>
        {state.projects.length === 0 ? <p class="muted">还没有项目</p> : (
          <ul class="torvane-projects">
            {state.projects.map((p) => (
              <li key={p.id}><strong>{p.goal || p.id}</strong> <span class="muted">{p.status}</span></li>
            ))}
          </ul>
        )}
        <NoticeLine state={state} section="projects" />
      </section>
      <section>
        <h3>编排预览</h3>
        <form onSubmit={(event) => { event.preventDefault(); void previewPlan(goal); }}>
          <input type="text" aria-label="创作目标" value={goal} placeholder="例如：小红书图文，介绍手冲咖啡"
                 onInput={(event) => setGoal(event.currentTarget.value)} />
          <button type="submit" disabled={state.busy.plan === true}>预览</button>
        </form>
        <NoticeLine state={state} section="plan" />
        {state.plan && (
          <div class="torvane-plan">
            <p class="muted">平台 {state.plan.platform || "未识别"} · 格式 {state.plan.contentFormat || "未识别"} ·
              {state.plan.steps.length} 步 · {state.plan.edges} 条依赖</p>
            <ol>
              {state.plan.steps.map((s) => (
                <li key={s.id} data-step={s.id}>
                  <strong>{s.title}</strong> <span class="torvane-agent">{s.agentId}</span>
                  <span class="muted"> {s.skillIds.join("、")}</span>
                </li>
              ))}
            </ol>
          </div>
        )}
      </section>
    </div>
  );
}

function TorvaneView() {
  const state = useLiveStore(torvaneStore);
  const [tab, setTab] = useState<"profile" | "runner" | "control" | "projects">("profile");
  return (
    <div class="torvane">
      <div class="torvane-tabs">
        <button type="button" class={tab === "profile" ? "active" : ""} onClick={() => setTab("profile")}>设定</button>
        <button type="button" class={tab === "runner" ? "active" : ""} onClick={() => setTab("runner")}>运行</button>
        <button type="button" class={tab === "control" ? "active" : ""} onClick={() => setTab("control")}>运行器</button>
        <button type="button" class={tab === "projects" ? "active" : ""} onClick={() => setTab("projects")}>项目</button>
      </div>
      {tab === "profile" && <ProfileTab state={state} />}
      {tab === "runner" && <RunnerTab state={state} />}
      {tab === "control" && <RunnerControlTab />}
      {tab === "projects" && <ProjectsPanel />}
    </div>
  );
}

// Mounts the view into `root`; the answer unmounts it again.
export function renderTorvane(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<TorvaneView />, root);
  followRunner();
  followRunnerControl();
  void loadRunnerControl();
  void loadProfile();
  void loadRunner();
  return () => render(null, root);
}
