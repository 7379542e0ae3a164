// The team view ("团队"): the collaboration sessions (create, pause, resume,
// archive) and the open one's members, tasks by status, mailbox and reports,
// each with its forms and the refusals the back end wrote; and the 审批 tab:
// the task panel and the pending review dockets, decided here by the person
// at the window. Every text a record holds is shown as text.
import { render } from "preact";
import { useEffect } from "preact/hooks";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import {
  addMember, assignTask, createSession, createTask, decideDocket, loadReview, loadSessions, markAllRead, memberName,
  openSession, renameMember, sendMessage, setSessionStatus, shutdownMember, startTeamEvents, taskAction,
  teamStore, tickReports, isLeaseExpired, type Docket, type DocketChoice, type NewTaskDraft, type Section,
  type TaskAction, type TeamMember, type TeamState, type TeamTask,
} from "./team_store";
import { docketTitleWord, riskWord, stateWord } from "../words";
import { localDateTime } from "../time_text";
import { Field } from "../../components/field";
import "./team.css";

function NoticeLine({ state, section }: { state: TeamState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`team-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

const time = (ms: number) => (ms > 0 ? localDateTime(ms) : "-");

function SessionList({ state }: { state: TeamState }) {
  const [draft, setDraft] = useDraft({ objective: "", title: "" }, [state.sessions.length]);
  return (
    <section class="team-sessions">
      <h3>团队会话</h3>
      <div class="team-form">
        <Field label="团队目标" wide>
          <input aria-label="团队目标" value={draft.objective}
                 onInput={(e) => setDraft((d) => ({ ...d, objective: e.currentTarget.value }))} />
        </Field>
        <Field label="团队名称" wide>
          <input aria-label="团队名称" value={draft.title}
                 onInput={(e) => setDraft((d) => ({ ...d, title: e.currentTarget.value }))} />
        </Field>
        <button disabled={!!state.busy.create} onClick={() => void createSession(draft.objective, draft.title)}>
          {state.busy.create ? "创建中…" : "创建团队"}
        </button>
      </div>
      <NoticeLine state={state} section="sessions" />
      <ul>
        {state.sessions.map((s) => (
          <li key={s.id} class={`team-session-item ${state.openId === s.id ? "open" : ""}`}>
            <button class="team-session-open" onClick={() => void openSession(s.id)}>{s.title || "未命名协作"}</button>
            <span class="team-status">{stateWord(s.status)}</span>
            {/* Sessions named alike are told apart by their objective and time. */}
            <span class="muted team-session-facts">
              {s.objective && s.objective !== s.title ? `${[...s.objective].slice(0, 24).join("")}${[...s.objective].length > 24 ? "…" : ""} · ` : ""}
              {s.updatedAt > 0 ? localDateTime(s.updatedAt) : ""}
            </span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function MemberRow({ state, member }: { state: TeamState; member: TeamMember }) {
  const [name, setName] = useDraft(member.displayName, [member.id, member.displayName]);
  const lastReport = state.reports.filter((r) => r.memberId === member.id).slice(-1)[0];
  const current = state.tasks.find((t) => t.id === member.currentTaskId);
  return (
    <li class="team-member" data-member={member.id}>
      <span class="team-member-name">{member.displayName}</span>
      <span class="team-member-role">{member.roleId}</span>
      <span class="team-status">{stateWord(member.status)}</span>
      <span class="team-member-task">{current ? current.title : "-"}</span>
      <span class="team-member-report">{lastReport ? lastReport.summary || stateWord(lastReport.status) : "尚无汇报"}</span>
      <input aria-label={`成员名称 ${member.id}`} value={name} onInput={(e) => setName(e.currentTarget.value)} />
      <button disabled={!!state.busy[`rename:${member.id}`]} onClick={() => void renameMember(member.id, name)}>改名</button>
      <button disabled={!!state.busy[`shutdown:${member.id}`]} onClick={() => void shutdownMember(member.id)}>下线</button>
    </li>
  );
}

function Members({ state }: { state: TeamState }) {
  const [draft, setDraft] = useDraft({ name: "", roleId: "" }, [state.openId, state.members.length]);
  return (
    <section class="team-members">
      <h3>成员</h3>
      <ul>{state.members.map((m) => <MemberRow key={m.id} state={state} member={m} />)}</ul>
      <div class="team-form">
        <Field label="成员名称">
          <input aria-label="成员名称" value={draft.name} onInput={(e) => setDraft((d) => ({ ...d, name: e.currentTarget.value }))} />
        </Field>
        <Field label="成员角色">
          <input aria-label="成员角色" value={draft.roleId}
                 onInput={(e) => setDraft((d) => ({ ...d, roleId: e.currentTarget.value }))} />
        </Field>
        <button disabled={!!state.busy.add} onClick={() => void addMember(draft.name, draft.roleId)}>添加成员</button>
      </div>
      <NoticeLine state={state} section="members" />
    </section>
  );
}

const taskActions: [TaskAction, string][] = [
  ["claim", "领取"], ["start", "开始"], ["complete", "完成"], ["fail", "失败"], ["cancel", "取消"], ["retry", "重试"],
];

function TaskRow({ state, task }: { state: TeamState; task: TeamTask }) {
  const expired = isLeaseExpired(task, Date.now());
  return (
    <li class="team-task" data-task={task.id}>
      <span class="team-task-title">{task.title}</span>
      <span class="team-status">{stateWord(task.status)}</span>
      <span class="team-task-priority">P{task.priority}</span>
      <span class="team-task-member">{memberName(state, task.memberId)}</span>
      <span class="team-task-reviewer">{task.reviewerMemberId ? memberName(state, task.reviewerMemberId) : "-"}</span>
      <span class="team-task-lease">
        {task.leaseOwner ? `${memberName(state, task.leaseOwner)} · ${time(task.leaseExpiresAt)}` : "-"}
        {expired ? <em class="error"> 租约已过期</em> : null}
      </span>
      <span class="team-task-progress">{task.progressPercent === null ? "-" : `${task.progressPercent}%`}</span>
      <span class="team-task-summary">{task.resultSummary}</span>
      <span class="team-task-failure error">{task.failureReason}</span>
      <select aria-label={`分配 ${task.id}`} value={task.memberId}
              onChange={(e) => void assignTask(task.id, e.currentTarget.value)}>
        <option value="">未分配</option>
        {state.members.map((m) => <option key={m.id} value={m.id}>{m.displayName}</option>)}
      </select>
      {taskActions.map(([action, label]) => (
        <button key={action} disabled={!!state.busy[`${action}:${task.id}`]} onClick={() => void taskAction(task, action)}>
          {label}
        </button>
      ))}
    </li>
  );
}

const emptyTask: NewTaskDraft = { objective: "", memberId: "", reviewerMemberId: "", priority: "" };

function Tasks({ state }: { state: TeamState }) {
  const [draft, setDraft] = useDraft(emptyTask, [state.openId, state.tasks.length]);
  const statuses = Array.from(new Set(state.tasks.map((t) => t.status)));
  const memberOptions = (label: string, shown: string, key: "memberId" | "reviewerMemberId") => (
    <Field label={shown}>
      <select aria-label={label} value={draft[key]} onChange={(e) => setDraft((d) => ({ ...d, [key]: e.currentTarget.value }))}>
        <option value="">{key === "memberId" ? "未分配" : "不指定审阅人"}</option>
        {state.members.map((m) => <option key={m.id} value={m.id}>{m.displayName}</option>)}
      </select>
    </Field>
  );
  return (
    <section class="team-tasks">
      <h3>任务</h3>
      {statuses.map((status) => (
        <div key={status} class="team-task-group">
          <h4>{stateWord(status)}</h4>
          <ul>{state.tasks.filter((t) => t.status === status).map((t) => <TaskRow key={t.id} state={state} task={t} />)}</ul>
        </div>
      ))}
      <div class="team-form">
        <Field label="任务目标" wide>
          <input aria-label="任务目标" value={draft.objective}
                 onInput={(e) => setDraft((d) => ({ ...d, objective: e.currentTarget.value }))} />
        </Field>
        {memberOptions("任务成员", "执行成员", "memberId")}
        {memberOptions("任务 reviewer", "审阅成员", "reviewerMemberId")}
        <Field label="优先级">
          <input aria-label="任务优先级" value={draft.priority}
                 onInput={(e) => setDraft((d) => ({ ...d, priority: e.currentTarget.value }))} />
        </Field>
        <button disabled={!!state.busy.create} onClick={() => void createTask(draft)}>创建任务</button>
      </div>
      <NoticeLine state={state} section="tasks" />
    </section>
  );
}

function Mailbox({ state }: { state: TeamState }) {
  const [draft, setDraft] = useDraft({ to: "", body: "" }, [state.openId, state.mailbox.length]);
  const unread = state.mailbox.filter((m) => !m.readAt).length;
  return (
    <section class="team-mailbox">
      <h3>信箱（未读 {unread}）</h3>
      <ul>
        {state.mailbox.slice(-100).map((m) => (
          <li key={m.id} class={`team-message ${m.readAt ? "read" : "unread"}`}>
            <span>{m.fromMemberId ? memberName(state, m.fromMemberId) : "系统"} → {m.toMemberId ? memberName(state, m.toMemberId) : "全体"}</span>
            <span class="team-message-body">{m.body}</span>
          </li>
        ))}
      </ul>
      <div class="team-form">
        <Field label="收件成员">
          <select aria-label="收件成员" value={draft.to} onChange={(e) => setDraft((d) => ({ ...d, to: e.currentTarget.value }))}>
            <option value="">全体</option>
            {state.members.map((m) => <option key={m.id} value={m.id}>{m.displayName}</option>)}
          </select>
        </Field>
        <Field label="消息内容" wide>
          <input aria-label="消息内容" value={draft.body} onInput={(e) => setDraft((d) => ({ ...d, body: e.currentTarget.value }))} />
        </Field>
        <button disabled={!!state.busy.send} onClick={() => void sendMessage(draft.to, draft.body)}>发送</button>
        <button disabled={!!state.busy.read} onClick={() => void markAllRead()}>全部标为已读</button>
      </div>
      <NoticeLine state={state} section="mailbox" />
    </section>
  );
}

function Reports({ state }: { state: TeamState }) {
  return (
    <section class="team-reports">
      <h3>汇报</h3>
      <ul>
        {state.reports.slice(-100).map((r) => (
          <li key={r.id} class="team-report">
            <span>{memberName(state, r.memberId)}</span>
            <span class="team-status">{stateWord(r.status)}</span>
            <span>{r.summary}</span>
            <span class="muted">{time(r.createdAt)}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function OpenSession({ state }: { state: TeamState }) {
  const session = state.session;
  useEffect(() => {
    if (!session || session.status !== "active") return;
    const timer = setInterval(() => void tickReports(), 60000);
    return () => clearInterval(timer);
  }, [session?.id, session?.status]);
  if (!session) {
    return (
      <div class="team-open">
        <NoticeLine state={state} section="session" />
        {state.openId === null && <p class="muted team-open-hint">打开左侧的团队会话，查看成员、任务和消息</p>}
      </div>
    );
  }
  return (
    <div class="team-open">
      <h3 class="team-open-title">{session.title}</h3>
      <p class="muted">{session.objective} · <span class="team-status">{stateWord(session.status)}</span></p>
      <div class="team-form">
        <button onClick={() => void setSessionStatus(session.id, "pause")}>暂停</button>
        <button onClick={() => void setSessionStatus(session.id, "resume")}>恢复</button>
        <button onClick={() => void setSessionStatus(session.id, "archive")}>归档</button>
        <button disabled={!!state.busy.tick} onClick={() => void tickReports()}>检查汇报</button>
      </div>
      {state.tick ? <p class="team-tick muted">{state.tick}</p> : null}
      <NoticeLine state={state} section="tick" />
      <NoticeLine state={state} section="session" />
      <Members state={state} />
      <Tasks state={state} />
      <Mailbox state={state} />
      <Reports state={state} />
    </div>
  );
}

const docketChoices: [DocketChoice, string][] = [
  ["approve", "批准"], ["reject", "拒绝"], ["requestChanges", "要求修改"], ["skip", "跳过"], ["archive", "归档"],
];

// A docket's title and body in the person's words: a completion claim's
// role by its name, its "handoff:" line as 交接, and the summary the body
// repeats shown once.
const docketTitle = docketTitleWord;

function docketBody(body: string, summary: string): string {
  const rest = summary && body.startsWith(summary) ? body.slice(summary.length) : body;
  return rest.replace(/^handoff: ?/m, "交接：").trim();
}

function DocketCard({ state, docket }: { state: TeamState; docket: Docket }) {
  const [draft, setDraft] = useDraft({ comment: "", optionId: "" }, [docket.id]);
  return (
    <li class="team-docket" data-docket={docket.id}>
      <strong class="team-docket-title" title={docket.title}>{docketTitle(docket.title)}</strong>
      <p>{docket.summary}</p>
      {docketBody(docket.body, docket.summary) ? <p class="team-docket-body">{docketBody(docket.body, docket.summary)}</p> : null}
      <p class="muted">风险：{riskWord(docket.riskLevel)}</p>
      {docket.options.length ? (
        <select aria-label={`审批选项 ${docket.id}`} value={draft.optionId}
                onChange={(e) => setDraft((d) => ({ ...d, optionId: e.currentTarget.value }))}>
          <option value="">不选</option>
          {docket.options.map((o) => <option key={o.id} value={o.id}>{o.label}</option>)}
        </select>
      ) : null}
      <Field label="审批意见" wide>
        <input aria-label={`审批意见 ${docket.id}`} value={draft.comment} placeholder="可不填"
               onInput={(e) => setDraft((d) => ({ ...d, comment: e.currentTarget.value }))} />
      </Field>
      <div class="team-docket-actions">
        {docketChoices.map(([choice, label]) => (
          <button key={choice} disabled={!!state.busy[`${choice}:${docket.id}`]}
                  onClick={() => void decideDocket(docket.id, choice, draft.comment, draft.optionId)}>
            {label}
          </button>
        ))}
      </div>
    </li>
  );
}

function Review({ state }: { state: TeamState }) {
  return (
    <div class="team-review">
      <NoticeLine state={state} section="review" />
      <h3>待审批</h3>
      {state.dockets.length === 0 ? <p class="muted team-review-empty">没有等待你审批的事项</p>
        : <ul class="team-dockets">{state.dockets.map((d) => <DocketCard key={d.id} state={state} docket={d} />)}</ul>}
      <h3>任务面板</h3>
      {state.panel.length === 0 && <p class="muted team-review-empty">任务面板里还没有任务</p>}
      <ul class="team-panel">
        {state.panel.map((item) => (
          <li key={item.id} class="team-panel-item">
            <span class="team-panel-source">{item.sourceLabel}</span>
            <span>{item.title}</span>
            <span class="team-status">{stateWord(item.status)}</span>
            <span>{item.owner}</span>
            <span>{item.progress}%</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function TeamView() {
  const state = useLiveStore(teamStore);
  const setTab = (tab: TeamState["tab"]) => {
    teamStore.update((s) => ({ ...s, tab }));
    if (tab === "review") void loadReview();
  };
  return (
    <div class="team">
      <div class="team-tabs">
        <button class={state.tab === "team" ? "active" : ""} onClick={() => setTab("team")}>团队</button>
        <button class={state.tab === "review" ? "active" : ""} onClick={() => setTab("review")}>审批</button>
      </div>
      {state.tab === "team" ? (
        <div class="team-layout">
          <SessionList state={state} />
          <OpenSession state={state} />
        </div>
      ) : (
        <Review state={state} />
      )}
    </div>
  );
}

export function renderTeam(root: HTMLElement): () => void {
  root.replaceChildren();
  startTeamEvents();
  void loadSessions();
  if (teamStore.get().tab === "review") void loadReview();
  render(<TeamView />, root);
  return () => render(null, root);
}
