// The 运行器 tab's state: the runner's live status (each "torvane:runner-status"
// event replaces it), whether the scheduler's background loops run, the
// reply of the last 立即运行, and the start, stop and settings calls. It
// outlives the view, so a run started before the user left shows its reply.
import { listen } from "../../bridge";
import { callChannel, members, textOf, wholeNumberOf as whole } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export type Section = "control" | "settings" | "run";

export interface RunnerSettings {
  intervalMinutes: string;
  maxAutomationPerTick: string;
  heartbeatEnabled: boolean;
}

export interface RunnerControlState extends SectionState<Section> {
  status: Record<string, unknown>;
  loopsRunning: boolean | null;
  reply: string;
  replySession: string;
  loaded: boolean;
}

export const runnerControlStore = liveStore<RunnerControlState>({
  status: {}, loopsRunning: null, reply: "", replySession: "", loaded: false, notices: {}, busy: {},
});
const actions = sectionActions<Section, RunnerControlState>(runnerControlStore);

export function statusSettings(status: Record<string, unknown>): RunnerSettings {
  const number = (value: unknown) => (typeof value === "number" ? String(value) : "");
  return {
    intervalMinutes: number(status.intervalMinutes),
    maxAutomationPerTick: number(status.maxAutomationPerTick),
    heartbeatEnabled: members(status.heartbeat).enabled === true,
  };
}

async function readLoops(): Promise<void> {
  try {
    const pool = members(await callChannel("background-workers:get-pool-state"));
    const running = members(members(pool.coordinators).torvaneRuntime).running;
    actions.change(() => ({ loopsRunning: running === true }));
  } catch {
    actions.change(() => ({ loopsRunning: null }));
  }
}

function take(status: unknown): void {
  actions.change(() => ({ status: members(status), loaded: true }));
  void readLoops();
}

export async function loadRunnerControl(): Promise<void> {
  const status = await actions.call("control", "load", "torvane:runner-status", {});
  if (status !== null) take(status);
}

let following = false;
export function followRunnerControl(): void {
  if (following) return;
  following = true;
  listen("torvane:runner-status", take);
}

export async function startRunner(): Promise<void> {
  const status = await actions.run("control", "start", "torvane:runner-start", {});
  if (status === null) return;
  take(status);
  actions.notify("control", "运行器已启动");
}

export async function stopRunner(): Promise<void> {
  const status = await actions.run("control", "stop", "torvane:runner-stop", {});
  if (status === null) return;
  take(status);
  actions.notify("control", "运行器已停止");
}

export async function saveRunnerSettings(settings: RunnerSettings): Promise<void> {
  const payload: Record<string, unknown> = {
    intervalMinutes: whole(settings.intervalMinutes),
    maxAutomationPerTick: whole(settings.maxAutomationPerTick),
    heartbeatEnabled: settings.heartbeatEnabled,
  };
  const status = await actions.run("settings", "settings", "torvane:runner-set-config", payload);
  if (status === null) return;
  take(status);
  actions.notify("settings", "设置已保存");
}

export async function runRunnerNow(): Promise<void> {
  actions.change(() => ({ reply: "", replySession: "" }));
  const answer = await actions.run("run", "run", "torvane:runner-run-now", {});
  if (answer === null) return;
  const reply = members(answer);
  const run = members(reply.run);
  take(reply.status);
  actions.change(() => ({ reply: textOf(run.response), replySession: textOf(run.sessionId) }));
}
