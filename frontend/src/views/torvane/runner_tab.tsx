// The Torvane view's 运行器 tab: the runner's live status (switched on,
// ticking, the background loops, the last and next tick, the last error),
// 启动 and 停止, its settings, and 立即运行 with the reply of that run. The
// reply and every status text are shown as text.
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import { millisText } from "../time_text";
import { statusTextWord } from "../words";
import {
  runnerControlStore, runRunnerNow, saveRunnerSettings, startRunner, statusSettings, stopRunner,
  type RunnerControlState, type Section,
} from "./runner_control_store";

const when = (value: unknown) => (typeof value === "string" && value ? millisText(value) : "—");

function Notice({ state, section }: { state: RunnerControlState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`torvane-notice runner-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

function Settings({ state }: { state: RunnerControlState }) {
  const from = statusSettings(state.status);
  const [form, setForm] = useDraft(from, [state.loaded, from.intervalMinutes, from.maxAutomationPerTick, from.heartbeatEnabled]);
  return (
    <section class="runner-settings">
      <h3>设置</h3>
      <form onSubmit={(event) => { event.preventDefault(); void saveRunnerSettings(form); }}>
        <label>间隔分钟
          <input type="number" aria-label="间隔分钟" value={form.intervalMinutes}
                 onInput={(event) => { const v = event.currentTarget.value; setForm((f) => ({ ...f, intervalMinutes: v })); }} />
        </label>
        <label>每轮最多自动任务
          <input type="number" aria-label="每轮最多自动任务" value={form.maxAutomationPerTick}
                 onInput={(event) => { const v = event.currentTarget.value; setForm((f) => ({ ...f, maxAutomationPerTick: v })); }} />
        </label>
        <label>
          <input type="checkbox" aria-label="心跳" checked={form.heartbeatEnabled}
                 onChange={(event) => { const v = event.currentTarget.checked; setForm((f) => ({ ...f, heartbeatEnabled: v })); }} />
          心跳
        </label>
        <button type="submit" disabled={state.busy.settings === true}>保存设置</button>
      </form>
      <Notice state={state} section="settings" />
    </section>
  );
}

export function RunnerControlTab() {
  const state = useLiveStore(runnerControlStore);
  const s = state.status;
  const enabled = s.enabled === true;
  const loops = state.loopsRunning === null ? "—" : state.loopsRunning ? "运行中" : "未运行";
  return (
    <div class="torvane-runner-control">
      <section>
        <h3>运行器</h3>
        <dl class="torvane-facts runner-facts">
          <dt>状态</dt><dd class="runner-state">{enabled ? (s.isTicking === true ? "运行中" : "已启用") : "已停止"}</dd>
          <dt>后台循环</dt><dd class="runner-loops">{loops}</dd>
          <dt>上次巡检</dt><dd>{when(s.lastTickAt)}</dd>
          <dt>下次巡检</dt><dd>{when(s.nextTickAt)}</dd>
          <dt>下次维护</dt><dd>{when(s.nextMaintenanceAt)}</dd>
          <dt>错误</dt><dd class="runner-error">{typeof s.lastError === "string" && s.lastError ? statusTextWord(s.lastError) : "—"}</dd>
        </dl>
        <div class="torvane-row">
          <button type="button" class="torvane-primary" disabled={enabled || state.busy.start === true}
                  onClick={() => void startRunner()}>启动</button>
          <button type="button" disabled={!enabled || state.busy.stop === true} onClick={() => void stopRunner()}>停止</button>
        </div>
        <Notice state={state} section="control" />
      </section>
      <Settings state={state} />
      <section class="runner-run">
        <h3>立即运行</h3>
        <p class="muted">让 Torvane 现在为当前空间做一次内容巡检。</p>
        <button type="button" disabled={state.busy.run === true} onClick={() => void runRunnerNow()}>
          {state.busy.run === true ? "正在运行…" : "立即运行"}
        </button>
        <Notice state={state} section="run" />
        {state.reply && <pre class="runner-reply">{state.reply}</pre>}
      </section>
    </div>
  );
}
