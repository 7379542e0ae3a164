// The view 任务与运行: two tabs. 运行 lists the agent runs (by status, or the
// active ones only) and shows one run with its progress, summaries, error,
// events and log lines, followed live while it is active, and a cancel with
// a reason. 任务 is the runtime tasks' panel. Every text a run holds is shown
// as text.
import { render } from "preact";
import { useEffect } from "preact/hooks";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import {
  cancelRun, enterRuns, formatTime, isActive, leaveRuns, refreshRuns, runsStore, selectRun, setFilter, showTab,
  type AgentRun, type RunEntry, type RunsState, type Section, type TurnStep,
} from "./runs_store";
import { TasksPanel } from "./tasks_panel";
import { openChatSession } from "../chat/chat_store";
import { roleWord, toolNameWord } from "../words";
import "./runs.css";

const statusNames: Record<string, string> = {
  queued: "排队中", starting: "启动中", running: "运行中", cancelling: "取消中", waiting_approval: "等待确认",
  completed: "已完成", failed: "失败", cancelled: "已取消",
};
const statusName = (status: string) => statusNames[status] ?? status;

// The runtime's phases, event kinds, log levels and fixed messages of a run,
// in the person's words; any other message (a reply's summary, an error) is
// the run's own text and shown as it is.
const phaseWords: Record<string, string> = {
  ...statusNames, responding: "回复中", routing: "选择路由", orchestrating: "子代理协作",
};
const eventWords: Record<string, string> = {
  queued: "已排队", started: "已开始", progress: "进展", cancelling: "请求取消", completed: "已完成", failed: "失败",
  cancelled: "已取消",
};
const levelWords: Record<string, string> = { info: "信息", warn: "警告", warning: "警告", error: "错误", debug: "调试" };
const messageWords: Record<string, string> = {
  "agent run queued": "已排队", "agent run started": "已开始运行", "agent loop running": "模型正在回复",
  "chat response completed": "回复已完成", "session bridge agent running": "正在回复",
  "session bridge agent completed": "已回复", "runtime route resolved": "已选好路由",
  "subagent orchestration running": "子代理正在协作", "runtime approval requested": "等待你的确认",
  "agent run cancellation requested": "已请求取消", "agent run cancelled": "已取消", "agent run finished": "已结束",
};
const phaseWord = (phase: string) => phaseWords[phase] ?? phase;
const messageWord = (message: string) => messageWords[message] ?? message;
// The phase and what the run says of it, the fixed message alone when it says more.
const progressText = (phase: string, message: string | null) =>
  message ? (messageWords[message] ?? `${phaseWord(phase)} · ${message}`) : phaseWord(phase);
const sourceNames: Record<string, string> = { chat: "对话", "session-bridge": "应用发起", "runtime-query": "路由执行" };
// The runs the app starts for itself, by their purpose: the name the run was
// given, else its mode's (runs recorded before they were named).
const appModeNames: Record<string, string> = { "brand-initialization": "品牌初始化分析", wander: "漫步" };
const appStarted = (run: AgentRun) => run.title !== null || appModeNames[run.runtimeMode] !== undefined;
const runName = (run: AgentRun) => run.title ?? appModeNames[run.runtimeMode] ?? sourceNames[run.source] ?? run.source;
// What the run was asked: an app-started run's own words, never its internal
// prompt (an unnamed one kept the prompt as its input).
const runInput = (run: AgentRun) =>
  appStarted(run) && run.title === null ? "应用发起的任务" : run.inputSummary;

function NoticeLine({ state, section }: { state: RunsState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`runs-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

function Filters({ state }: { state: RunsState }) {
  return (
    <div class="runs-filters">
      <select aria-label="状态" value={state.status} disabled={state.activeOnly}
              onChange={(event) => setFilter(event.currentTarget.value, state.activeOnly)}>
        <option value="">全部状态</option>
        {Object.keys(statusNames).map((status) => <option key={status} value={status}>{statusNames[status]}</option>)}
      </select>
      <label>
        <input type="checkbox" aria-label="仅活动" checked={state.activeOnly}
               onChange={(event) => setFilter(state.status, event.currentTarget.checked)} />
        仅活动
      </label>
      <button type="button" disabled={state.busy.list === true} onClick={() => void refreshRuns()}>刷新</button>
    </div>
  );
}

function RunRow({ run, selected }: { run: AgentRun; selected: boolean }) {
  return (
    <li class={`runs-item${selected ? " selected" : ""}`} data-run-id={run.id} data-status={run.status}
        onClick={() => selectRun(run.id)}>
      <span class={`runs-status status-${run.status}`}>{statusName(run.status)}</span>
      <span class="runs-source">{runName(run)}</span>
      <span class="runs-input">{runInput(run) ?? "（无输入）"}</span>
      <span class="runs-time muted">{formatTime(run.updatedAt)}</span>
    </li>
  );
}

function Entries({ title, entries, kindClass }: { title: string; entries: RunEntry[]; kindClass: string }) {
  return (
    <section class={`runs-entries ${kindClass}`}>
      <h4>{title}（{entries.length}）</h4>
      {entries.length === 0 ? <p class="muted">暂无</p> : (
        <ol>
          {entries.map((entry, index) => (
            <li key={`${entry.id}-${index}`}>
              <span class="runs-entry-kind" data-kind={entry.kind}>{eventWords[entry.kind] ?? levelWords[entry.kind] ?? entry.kind}</span>
              {entry.phase && entry.phase !== entry.kind && <span class="muted">{phaseWord(entry.phase)}</span>}
              <span class="runs-entry-message">{entry.message ? messageWord(entry.message) : ""}</span>
              <span class="muted">{formatTime(entry.createdAt)}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

// The turn the run answered: the person's message, the tools and commands
// it called with their outcome, and the reply, each as text.
// A run the app started asked in the app's words, not the person's: its
// message is the app's (`byApp`), and a prompt stored before such runs gave
// words of their own is not shown (`hidePrompt`).
function Turn({ steps, byApp, hidePrompt }: { steps: TurnStep[]; byApp: boolean; hidePrompt: boolean }) {
  if (steps.length === 0) return null;
  return (
    <section class="runs-turn">
      <h4>这次对话</h4>
      <ol>
        {steps.map((step, index) => (
          <li key={index} class={`runs-turn-${step.kind}`}>
            <span class="runs-turn-who">
              {step.kind === "user" ? (byApp ? "应用" : "你") : step.kind === "reply" ? "回复" : toolNameWord(step.name) || "工具"}
              {step.kind === "tool" && step.success !== null ? (step.success ? " · 完成" : " · 失败") : ""}
            </span>
            <div class="runs-turn-text">{step.kind === "user" && hidePrompt ? "应用内部的提示，不在此显示"
              : step.text.length > 600 ? `${step.text.slice(0, 600)}…` : step.text}</div>
          </li>
        ))}
      </ol>
    </section>
  );
}

// The run's session by its title, opened in the chat view on a click.
function SessionLink({ id, title }: { id: string; title: string | null }) {
  return (
    <span class="runs-session">
      <span class="runs-session-title" title={id}>{title === null ? "…" : title || "未命名对话"}</span>
      <button type="button" class="runs-session-open" onClick={() => {
        openChatSession(id);
        location.hash = "#chat";
      }}>打开对话</button>
    </span>
  );
}

function CancelForm({ state, run }: { state: RunsState; run: AgentRun }) {
  const [reason, setReason] = useDraft("", [run.id]);
  return (
    <form class="runs-cancel" onSubmit={async (event) => {
      event.preventDefault();
      if (await cancelRun(run.id, reason)) setReason("");
    }}>
      <input type="text" aria-label="取消原因" value={reason} placeholder="取消原因（可不填）"
             onInput={(event) => setReason(event.currentTarget.value)} />
      <button type="submit" class="runs-danger" disabled={state.busy.cancel === true}>取消</button>
    </form>
  );
}

function RunDetail({ state }: { state: RunsState }) {
  const run = state.run;
  if (state.selected === null) return <p class="muted runs-detail">选择一个运行查看详情</p>;
  if (run === null) return <div class="runs-detail"><NoticeLine state={state} section="detail" /><p class="muted">加载中…</p></div>;
  return (
    <section class="runs-detail" data-run-id={run.id}>
      <h3 title={run.id}>{runName(run)} · {formatTime(run.createdAt)}</h3>
      <dl>
        <dt>状态</dt><dd class="runs-detail-status">{statusName(run.status)}</dd>
        <dt>阶段</dt><dd class="runs-detail-phase">{progressText(run.phase, run.message)}</dd>
        <dt>来源</dt><dd>{sourceNames[run.source] ?? run.source}</dd>
        {run.sessionId && <><dt>会话</dt><dd><SessionLink id={run.sessionId} title={state.sessionTitle} /></dd></>}
        {run.roleId && <><dt>角色</dt><dd>{roleWord(run.roleId)}</dd></>}
        <dt>开始</dt><dd>{formatTime(run.createdAt)}</dd>
        <dt>结束</dt><dd>{formatTime(run.completedAt)}</dd>
        <dt>输入</dt><dd class="runs-detail-input">{runInput(run) ?? "—"}</dd>
        <dt>输出</dt><dd class="runs-detail-output">{run.outputSummary ? messageWord(run.outputSummary) : "—"}</dd>
        {run.error && <><dt>错误</dt><dd class="runs-detail-error error">{run.error}</dd></>}
      </dl>
      {isActive(run) && <CancelForm state={state} run={run} />}
      <NoticeLine state={state} section="detail" />
      <Turn steps={state.turn} byApp={appStarted(run)} hidePrompt={appStarted(run) && run.title === null} />
      <Entries title="事件" entries={state.events} kindClass="runs-events" />
      <Entries title="日志" entries={state.logs} kindClass="runs-logs" />
    </section>
  );
}

function RunsTab({ state }: { state: RunsState }) {
  return (
    <div class="runs-tab">
      <div class="runs-list-pane">
        <Filters state={state} />
        <NoticeLine state={state} section="list" />
        {state.loaded && state.runs.length === 0 ? <p class="muted">没有运行</p> : (
          <ul class="runs-list">
            {state.runs.map((run) => <RunRow key={run.id} run={run} selected={run.id === state.selected} />)}
          </ul>
        )}
      </div>
      <RunDetail state={state} />
    </div>
  );
}

function RunsView() {
  const state = useLiveStore(runsStore);
  useEffect(() => {
    enterRuns();
    return leaveRuns;
  }, []);
  return (
    <div class="runs">
      <div class="runs-tabs" role="tablist">
        <button type="button" role="tab" class={state.tab === "runs" ? "active" : ""} onClick={() => showTab("runs")}>运行</button>
        <button type="button" role="tab" class={state.tab === "tasks" ? "active" : ""} onClick={() => showTab("tasks")}>任务</button>
      </div>
      {state.tab === "runs" ? <RunsTab state={state} /> : <TasksPanel />}
    </div>
  );
}

export function renderRuns(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<RunsView />, root);
  return () => render(null, root);
}
