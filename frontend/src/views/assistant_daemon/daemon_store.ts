// The local assistant service as the settings show it: its status view, the
// last log lines, and the channels that start, stop and configure it. It
// outlives the view, so the daemon's events that arrive while another view
// is open are kept. The access token is never held here: copying it asks the
// back end for it and hands it straight to the clipboard.
import { invokeChannel, listen } from "../../bridge";
import { callChannel, errorText, members } from "../channel_call";
import { liveStore } from "../live_store";

export interface DaemonLogLine {
  at: string;
  message: string;
}

export interface DaemonState {
  view: Record<string, unknown> | null;
  logs: DaemonLogLine[];
  notice: { text: string; error: boolean } | null;
  busy: boolean;
}

const kLogLimit = 50;

export const daemonStore = liveStore<DaemonState>({ view: null, logs: [], notice: null, busy: false });

function change(edit: (state: DaemonState) => Partial<DaemonState>): void {
  daemonStore.update((state) => ({ ...state, ...edit(state) }));
}

let following = false;

function follow(): void {
  if (following) return;
  following = true;
  listen("assistant:daemon-status", (payload) => change(() => ({ view: members(payload) })));
  listen("assistant:daemon-log", (payload) => {
    const line = members(payload);
    const entry = { at: String(line.at ?? ""), message: String(line.message ?? "") };
    change((state) => ({ logs: [...state.logs, entry].slice(-kLogLimit) }));
  });
}

async function act(work: () => Promise<unknown>, done?: string): Promise<void> {
  change(() => ({ busy: true, notice: null }));
  try {
    const answer = await work();
    const view = members(answer);
    change(() => ({ busy: false, ...(done ? { notice: { text: done, error: false } } : {}),
                    ...("listening" in view ? { view } : {}) }));
  } catch (error) {
    change(() => ({ busy: false, notice: { text: errorText(error), error: true } }));
  }
}

export function openDaemon(): void {
  follow();
  void act(() => callChannel("assistant:daemon-status"));
}

export function startDaemon(config: Record<string, unknown>): Promise<void> {
  return act(() => callChannel("assistant:daemon-start", config), "本地助手服务已启动");
}

export function stopDaemon(): Promise<void> {
  return act(() => callChannel("assistant:daemon-stop"), "本地助手服务已停止");
}

export function saveDaemonConfig(config: Record<string, unknown>): Promise<void> {
  return act(() => callChannel("assistant:daemon-set-config", config), "已保存，下次启动时生效");
}

export function copyDaemonToken(): Promise<void> {
  return act(async () => {
    const answer = members(await callChannel("assistant:daemon-get-token"));
    await invokeChannel("clipboard:write-html", { text: String(answer.token ?? "") });
  }, "访问令牌已复制");
}

export function rotateDaemonToken(): Promise<void> {
  return act(() => callChannel("assistant:daemon-rotate-token"), "已生成新的访问令牌，旧令牌立即失效");
}

export function startWeixinLogin(): Promise<void> {
  return act(async () => {
    const answer = members(await callChannel("assistant:daemon-weixin-login-start"));
    change(() => ({ notice: { text: String(answer.message ?? ""), error: false } }));
    return callChannel("assistant:daemon-status");
  });
}

export function waitWeixinLogin(): Promise<void> {
  return act(async () => {
    const answer = members(await callChannel("assistant:daemon-weixin-login-wait"));
    const text = String(answer.message ?? "");
    const status = await callChannel("assistant:daemon-status");
    change(() => ({ notice: { text, error: false } }));
    return status;
  });
}
