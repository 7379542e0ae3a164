// The 任务 tab of the 任务与运行 view: runtime tasks filtered by type, status,
// session and space, each followed by the child tasks it spawned; a task's plan graph as steps whose status, times,
// summary and error change live; its checkpoints, its artifacts (a file
// opens in the file panel) and its trace with the entries of its child
// tasks; 恢复执行, 取消 and a form for a new task. Every text a task holds is
// shown as text.
import { useEffect, useState } from "preact/hooks";
import { FilePanel } from "../../components/file_panel";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import { localDateTime } from "../time_text";
import {
  cancelTask, createTask, emptyFilters, emptyNewTask, loadTasks, openTask, resumeTask, setFilters, startTaskEvents,
  tasksStore, type NewTaskDraft, type RuntimeTaskView, type Section, type TaskFilters, type TasksState,
} from "./tasks_store";
import { taskTree } from "./task_tree";
import "./tasks_panel.css";
import { intentWord } from "../words";

// A runtime task's kind and the steps of its graph, as the person reads them.
const taskTypeWords: Record<string, string> = {
  work: "工作任务", runtime_query: "路由执行", chat: "对话", team: "团队任务", scheduled: "定时任务",
  long_cycle: "长周期任务", scheduled_draft: "定时任务草稿", long_cycle_draft: "长周期任务草稿",
};
const nodeWords: Record<string, string> = {
  plan: "规划", retrieve: "检索", spawn_agents: "派出子代理", handoff: "交接", review: "审阅", execute_tools: "执行工具",
  save_artifact: "保存成果",
};
const checkpointWords: Record<string, string> = {
  repair_pass: "修正一轮", node_started: "步骤开始", node_completed: "步骤完成", node_failed: "步骤失败",
  task_created: "任务创建", task_completed: "任务完成", task_failed: "任务失败", resumed: "恢复执行",
};

const statusLabels: Record<string, string> = {
  pending: "等待", running: "运行中", completed: "已完成", failed: "失败", cancelled: "已取消", skipped: "跳过",
  dead_lettered: "已放弃",
};
const statusLabel = (status: string) => statusLabels[status] ?? status;
const timeText = (millis: number) => (millis > 0 ? localDateTime(millis) : "—");

function NoticeLine({ state, section }: { state: TasksState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`tasks-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

function Filters({ filters }: { filters: TaskFilters }) {
  const [draft, setDraft] = useDraft<TaskFilters>(filters);
  const field = (key: keyof TaskFilters, label: string) => (
    <input type="text" aria-label={label} placeholder={label} value={draft[key]}
           onInput={(event) => { const value = event.currentTarget.value; setDraft((d) => ({ ...d, [key]: value })); }} />
  );
  return (
    <form class="tasks-filters" onSubmit={(event) => { event.preventDefault(); setFilters(draft); }}>
      {field("taskType", "类型")}
      <select aria-label="状态" value={draft.status}
              onChange={(event) => { const value = event.currentTarget.value; setDraft((d) => ({ ...d, status: value })); }}>
        <option value="">全部状态</option>
        {Object.keys(statusLabels).filter((s) => s !== "skipped").map((s) => <option key={s} value={s}>{statusLabel(s)}</option>)}
      </select>
      {field("sessionId", "会话")}
      {field("spaceId", "空间")}
      <button type="submit">筛选</button>
      <button type="button" onClick={() => setFilters(emptyFilters)}>清除</button>
    </form>
  );
}

function NewTaskForm({ state }: { state: TasksState }) {
  const [draft, setDraft] = useDraft<NewTaskDraft>(emptyNewTask, []);
  const set = (key: keyof NewTaskDraft, value: string) => setDraft((d) => ({ ...d, [key]: value }));
  return (
    <section class="tasks-create">
      <h3>新建任务</h3>
      <form onSubmit={async (event) => {
        event.preventDefault();
        if (await createTask(draft)) setDraft(emptyNewTask);
      }}>
        <div class="tasks-row">
          <input type="text" aria-label="任务类型" placeholder="任务类型" value={draft.taskType}
                 onInput={(event) => set("taskType", event.currentTarget.value)} />
          <input type="text" aria-label="运行模式" placeholder="运行模式" value={draft.runtimeMode}
                 onInput={(event) => set("runtimeMode", event.currentTarget.value)} />
          <input type="text" aria-label="所属会话" placeholder="所属会话（可选）" value={draft.sessionId}
                 onInput={(event) => set("sessionId", event.currentTarget.value)} />
        </div>
        <textarea aria-label="任务目标" rows={2} placeholder="任务目标" value={draft.userInput}
                  onInput={(event) => set("userInput", event.currentTarget.value)} />
        <button type="submit" class="tasks-primary" disabled={state.busy.create === true}>创建</button>
      </form>
      <NoticeLine state={state} section="create" />
    </section>
  );
}

function TaskRow({ task, open, depth }: { task: RuntimeTaskView; open: boolean; depth: number }) {
  return (
    <li class={`tasks-item ${open ? "tasks-open" : ""}${depth > 0 ? ` tasks-child-task tasks-depth-${Math.min(depth, 3)}` : ""}`}
        data-task-id={task.id} data-parent-task-id={task.parentTaskId || undefined}>
      <button type="button" class="tasks-pick" onClick={() => void openTask(open ? null : task.id)}>
        <span class={`tasks-status tasks-status-${task.status}`}>{statusLabel(task.status)}</span>
        <span class="tasks-goal">{task.goal || task.id}</span>
        <span class="muted">{task.taskType} · {task.runtimeMode}{task.ownerSessionId ? ` · 会话 ${task.ownerSessionId}` : ""}</span>
        <span class="muted">{timeText(task.updatedAt)}</span>
      </button>
    </li>
  );
}

function PlanSteps({ task }: { task: RuntimeTaskView }) {
  return (
    <ol class="tasks-steps">
      {task.graph.map((node) => (
        <li key={node.id} class={`tasks-step tasks-status-${node.status}`} data-node-id={node.id} data-status={node.status}>
          <strong>{nodeWords[node.id] ?? node.title}</strong> <span class="tasks-status">{statusLabel(node.status)}</span>
          <span class="muted"> 开始 {timeText(node.startedAt)} · 结束 {timeText(node.completedAt)}</span>
          {node.summary && <div class="tasks-summary">{node.summary}</div>}
          {node.error && <div class="error">{node.error}</div>}
        </li>
      ))}
    </ol>
  );
}

function TaskDetail({ state, task }: { state: TasksState; task: RuntimeTaskView }) {
  const [artifact, setArtifact] = useState<string | null>(null);
  const finished = ["completed", "failed", "cancelled", "dead_lettered"].includes(task.status);
  return (
    <section class="tasks-detail" data-open-task={task.id}>
      <h3>{task.goal || task.id}</h3>
      <div class="muted" title={task.id}>
        {taskTypeWords[task.taskType] ?? task.taskType} · {statusLabel(task.status)}{task.intent ? ` · ${intentWord(task.intent)}` : ""}
        {task.currentNode ? ` · 当前 ${nodeWords[task.currentNode] ?? task.currentNode}` : ""}
      </div>
      {task.lastError && <p class="error">{task.lastError}</p>}
      <div class="tasks-row">
        <button type="button" class="tasks-primary" disabled={state.busy[`resume:${task.id}`] === true}
                onClick={() => void resumeTask(task.id)}>
          {state.busy[`resume:${task.id}`] ? "执行中…" : "恢复执行"}
        </button>
        <button type="button" disabled={finished || state.busy[`cancel:${task.id}`] === true}
                onClick={() => void cancelTask(task.id)}>取消</button>
      </div>
      <NoticeLine state={state} section="detail" />
      <h4>执行计划</h4>
      <PlanSteps task={task} />
      <h4>检查点</h4>
      {task.checkpoints.length === 0 ? <p class="muted">暂无检查点</p> : (
        <ul class="tasks-list-plain">
          {task.checkpoints.map((c) => (
            <li key={c.id}><strong>{checkpointWords[c.type] ?? c.type}</strong>
              <span class="muted"> {nodeWords[c.nodeId] ?? c.nodeId} · {timeText(c.createdAt)}</span>
              {c.summary && <div>{c.summary}</div>}</li>
          ))}
        </ul>
      )}
      <h4>产物</h4>
      {task.artifacts.length === 0 ? <p class="muted">暂无产物</p> : (
        <ul class="tasks-list-plain">
          {task.artifacts.map((a) => (
            <li key={a.id} data-artifact-type={a.type}>
              <strong>{a.label || a.type}</strong> <span class="muted">{timeText(a.createdAt)}</span>
              {a.path && (
                <button type="button" class="tasks-link" onClick={() => setArtifact(artifact === a.path ? null : a.path)}>
                  {artifact === a.path ? "收起" : "打开"} {a.path}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {artifact && <FilePanel reference={artifact} />}
      <h4>轨迹</h4>
      {state.trace.length === 0 ? <p class="muted">暂无轨迹</p> : (
        <ul class="tasks-list-plain tasks-trace">
          {state.trace.map((entry, i) => (
            <li key={`${entry.id}-${i}`} class={entry.taskId !== task.id ? "tasks-child" : ""}>
              <span class="muted">{timeText(entry.createdAt)}</span> <strong>{entry.eventType}</strong>
              {entry.nodeId && <span class="muted"> · {entry.nodeId}</span>}
              {entry.taskId !== task.id && <span class="muted"> · 子任务 {entry.taskId}</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function TasksPanel() {
  const state = useLiveStore(tasksStore);
  useEffect(() => {
    startTaskEvents();
    void loadTasks();
  }, []);
  return (
    <div class="tasks-panel">
      <Filters filters={state.filters} />
      <NoticeLine state={state} section="list" />
      <div class="tasks-columns">
        <div class="tasks-column">
          {state.tasks.length === 0 ? <p class="muted">{state.busy.list ? "正在读取任务…" : "没有任务"}</p> : (
            <ul class="tasks-items">
              {taskTree(state.tasks).map((entry) => "parentId" in entry ? (
                <li key={`parent:${entry.parentId}`} class="tasks-parent muted" data-parent-id={entry.parentId}>
                  {entry.parentId} 的子任务
                </li>
              ) : (
                <TaskRow key={entry.task.id} task={entry.task} open={entry.task.id === state.openId} depth={entry.depth} />
              ))}
            </ul>
          )}
          <NewTaskForm state={state} />
        </div>
        <div class="tasks-column">
          {state.open ? <TaskDetail state={state} task={state.open} /> : <p class="muted">选择一个任务查看执行计划</p>}
        </div>
      </div>
    </div>
  );
}
