// The task center of the 定时任务 view: 新建 (a scheduled or long-cycle
// task) → 预览 (verdict, next run, warnings, similar tasks, reasons) →
// 创建草稿 → 确认 or 放弃, decided here by the user; the drafts apart from
// the tasks; and for each task 暂停/启用, 立即运行, 编辑 with a reason and
// 取消 with a reason and 删除源任务. Texts from the back end are shown as text.
import { useState } from "preact/hooks";
import { useLiveStore } from "../live_store";
import { millisText } from "../time_text";
import { statusWord } from "./scheduler_store";
import {
  cancelTask, clearPreview, decideDraft, draftTask, emptyForm, itemForm, previewTask, runTaskNow, switchTask,
  taskCenterStore, updateTask, type Preview, type Section, type TaskCenterState, type TaskForm, type TaskItem,
} from "./task_center_store";

const when = (text: string) => (text ? millisText(text) : "—");
const verdictWords: Record<string, string> = { allow: "可以创建", require_confirm: "需要确认", reject: "不能创建" };
const stateWords: Record<string, string> = { draft: "草稿", active: "运行中", paused: "已暂停" };

function Notice({ state, section }: { state: TaskCenterState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`task-notice scheduler-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

// The fields of a task's kind; `prefix` keeps the labels of two forms apart.
// Each change is made on the form as it is then, so quick successive inputs
// all land.
function TaskFields({ form, setForm, prefix, kindFixed }: {
  form: TaskForm; setForm: (edit: (f: TaskForm) => TaskForm) => void; prefix: string; kindFixed: boolean;
}) {
  const set = (key: keyof TaskForm) => (event: Event) => {
    const value = (event.currentTarget as HTMLInputElement).value;
    setForm((current) => ({ ...current, [key]: value }));
  };
  return (
    <div class="task-fields">
      {!kindFixed && (
        <select aria-label={`${prefix}类型`} value={form.kind} onChange={set("kind")}>
          <option value="scheduled">定时任务</option>
          <option value="long_cycle">长周期任务</option>
        </select>
      )}
      <input type="text" aria-label={`${prefix}名称`} placeholder="名称" value={form.name} onInput={set("name")} />
      {form.kind === "scheduled" ? (
        <>
          <textarea aria-label={`${prefix}提示词`} placeholder="每次运行时交给 Torvane 的指令" rows={2}
                    value={form.prompt} onInput={set("prompt")} />
          <select aria-label={`${prefix}调度`} value={form.mode} onChange={set("mode")}>
            <option value="daily">每天</option>
            <option value="interval">按间隔</option>
          </select>
          {form.mode === "interval" ? (
            <input type="number" aria-label={`${prefix}间隔分钟`} value={form.intervalMinutes} onInput={set("intervalMinutes")} />
          ) : (
            <input type="text" aria-label={`${prefix}时间`} placeholder="HH:MM" value={form.time} onInput={set("time")} />
          )}
        </>
      ) : (
        <>
          <input type="text" aria-label={`${prefix}目标`} placeholder="长期目标" value={form.objective} onInput={set("objective")} />
          <textarea aria-label={`${prefix}每轮指令`} placeholder="每一轮执行的指令" rows={2}
                    value={form.stepPrompt} onInput={set("stepPrompt")} />
          <input type="number" aria-label={`${prefix}间隔分钟`} value={form.intervalMinutes} onInput={set("intervalMinutes")} />
          <input type="number" aria-label={`${prefix}总轮数`} value={form.totalRounds} onInput={set("totalRounds")} />
        </>
      )}
    </div>
  );
}

function PreviewCard({ state, preview }: { state: TaskCenterState; preview: Preview }) {
  const refused = preview.policyDecision === "reject";
  return (
    <div class={`task-preview verdict-${preview.policyDecision}`}>
      <p class="task-verdict"><strong>{verdictWords[preview.policyDecision] ?? preview.policyDecision}</strong></p>
      <p class="task-next">下次运行：{preview.label ? `${preview.label} · ` : ""}{when(preview.nextDueAt)}</p>
      {preview.warnings.length > 0 && (
        <ul class="task-warnings">{preview.warnings.map((w, i) => <li key={i}>{w}</li>)}</ul>
      )}
      {preview.conflicts.length > 0 && (
        <div class="task-conflicts">
          <span>相似任务：</span>
          <ul>{preview.conflicts.map((c) => <li key={c.id}>{c.title || c.id}（{stateWords[c.state] ?? c.state}）</li>)}</ul>
        </div>
      )}
      {preview.reasons.length > 0 && (
        <ul class="task-reasons error">{preview.reasons.map((r, i) => <li key={i}>{r}</li>)}</ul>
      )}
      <div class="scheduler-row">
        <button type="button" disabled={refused || state.busy.draft === true} onClick={() => void draftTask(preview)}>
          创建草稿
        </button>
        <button type="button" onClick={clearPreview}>返回修改</button>
      </div>
    </div>
  );
}

function NewTask({ state }: { state: TaskCenterState }) {
  const [form, setForm] = useState<TaskForm>(emptyForm);
  const [open, setOpen] = useState(false);
  // A draft confirmed: the task it made is no longer the form's to preview.
  const [confirmedSeen, setConfirmedSeen] = useState(state.confirmed);
  if (state.confirmed !== confirmedSeen) {
    setConfirmedSeen(state.confirmed);
    setForm(emptyForm);
    setOpen(false);
  }
  if (!open) {
    return (
      <section class="task-new">
        <button type="button" onClick={() => setOpen(true)}>新建</button>
        <Notice state={state} section="form" />
      </section>
    );
  }
  return (
    <section class="task-new">
      <h3>新建任务</h3>
      <TaskFields form={form} setForm={(edit) => { setForm(edit); clearPreview(); }} prefix="新任务" kindFixed={false} />
      <div class="scheduler-row">
        <button type="button" disabled={state.busy.preview === true} onClick={() => void previewTask(form)}>预览</button>
        <button type="button" onClick={() => { setOpen(false); clearPreview(); }}>关闭</button>
      </div>
      {state.preview && <PreviewCard state={state} preview={state.preview} />}
      <Notice state={state} section="form" />
    </section>
  );
}

function DraftRow({ state, item }: { state: TaskCenterState; item: TaskItem }) {
  const busy = state.busy[`decide:${item.id}`] === true;
  return (
    <li class="task-draft" data-draft={item.id}>
      <strong class="task-title">{item.title}</strong>
      <span class="muted"> {item.sourceKind === "long_cycle" ? "长周期任务" : "定时任务"} · 下次运行 {when(item.nextDueAt)}</span>
      <div class="scheduler-row">
        <button type="button" disabled={busy} onClick={() => void decideDraft(item, true)}>确认</button>
        <button type="button" disabled={busy} onClick={() => void decideDraft(item, false)}>放弃</button>
      </div>
    </li>
  );
}

function EditForm({ state, item, done }: { state: TaskCenterState; item: TaskItem; done: () => void }) {
  const [form, setForm] = useState<TaskForm>(itemForm(item));
  const [reason, setReason] = useState("");
  return (
    <form class="task-edit" onSubmit={async (event) => {
      event.preventDefault();
      if (await updateTask(item, form, reason.trim())) done();
    }}>
      <TaskFields form={form} setForm={setForm} prefix="编辑" kindFixed />
      <input type="text" aria-label="修改原因" placeholder="修改原因（必填）" value={reason}
             onInput={(event) => setReason(event.currentTarget.value)} />
      <div class="scheduler-row">
        <button type="submit" disabled={!reason.trim() || state.busy[`update:${item.id}`] === true}>保存修改</button>
        <button type="button" onClick={done}>取消编辑</button>
      </div>
    </form>
  );
}

function CancelForm({ state, item, done }: { state: TaskCenterState; item: TaskItem; done: () => void }) {
  const [reason, setReason] = useState("");
  const [deleteSource, setDeleteSource] = useState(false);
  return (
    <form class="task-cancel" onSubmit={async (event) => {
      event.preventDefault();
      if (await cancelTask(item, reason.trim(), deleteSource)) done();
    }}>
      <input type="text" aria-label="取消原因" placeholder="取消原因（必填）" value={reason}
             onInput={(event) => setReason(event.currentTarget.value)} />
      <label>
        <input type="checkbox" aria-label="删除源任务" checked={deleteSource}
               onChange={(event) => setDeleteSource(event.currentTarget.checked)} />
        <span>删除源任务</span>
      </label>
      <div class="scheduler-row">
        <button type="submit" disabled={!reason.trim() || state.busy[`cancel:${item.id}`] === true}>确认取消</button>
        <button type="button" onClick={done}>返回</button>
      </div>
    </form>
  );
}

function TaskRow({ state, item }: { state: TaskCenterState; item: TaskItem }) {
  const [mode, setMode] = useState<"none" | "edit" | "cancel">("none");
  return (
    <li class="task-item" data-task={item.id}>
      <div class="run-head">
        <strong class="task-title">{item.title}</strong>
        <span class="task-enabled">{item.enabled ? "已启用" : "已暂停"}</span>
        <span class="muted">下次运行 {when(item.nextDueAt)}</span>
        {item.latestStatus && <span class="task-latest muted">最近一次：{statusWord(item.latestStatus)}</span>}
      </div>
      {item.latestError && <p class="error">{item.latestError}</p>}
      {item.lastUpdatedReason && <p class="muted task-reason">最近修改：{item.lastUpdatedReason}</p>}
      <div class="scheduler-row">
        <button type="button" disabled={state.busy[`switch:${item.id}`] === true}
                onClick={() => void switchTask(item, !item.enabled)}>{item.enabled ? "暂停" : "启用"}</button>
        <button type="button" disabled={state.busy[`run:${item.id}`] === true} onClick={() => void runTaskNow(item)}>
          立即运行
        </button>
        <button type="button" onClick={() => setMode(mode === "edit" ? "none" : "edit")}>编辑</button>
        <button type="button" onClick={() => setMode(mode === "cancel" ? "none" : "cancel")}>取消</button>
      </div>
      {mode === "edit" && <EditForm state={state} item={item} done={() => setMode("none")} />}
      {mode === "cancel" && <CancelForm state={state} item={item} done={() => setMode("none")} />}
    </li>
  );
}

export function TaskCenter() {
  const state = useLiveStore(taskCenterStore);
  const drafts = state.items.filter((item) => item.draft);
  const tasks = state.items.filter((item) => !item.draft);
  return (
    <div class="task-center">
      <NewTask state={state} />
      <section class="task-drafts">
        <h3>待确认的草稿（{drafts.length}）</h3>
        <Notice state={state} section="drafts" />
        {drafts.length === 0 ? <p class="muted">没有待确认的草稿</p> : (
          <ul class="task-list">{drafts.map((item) => <DraftRow key={item.id} state={state} item={item} />)}</ul>
        )}
      </section>
      <section class="task-tasks">
        <h3>任务（{tasks.length}）</h3>
        <Notice state={state} section="tasks" />
        {state.loaded && tasks.length === 0 ? <p class="muted">还没有任务</p> : (
          <ul class="task-list">{tasks.map((item) => <TaskRow key={item.id} state={state} item={item} />)}</ul>
        )}
      </section>
    </div>
  );
}
