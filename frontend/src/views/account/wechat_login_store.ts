// The WeChat QR sign-in of the sign-in form: the code to scan, its status
// asked every 2 s until the person confirmed it in WeChat, and its expiry
// after the seconds the service gave. Nothing is asked while the view is
// closed.
import { members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";

export type WechatLoginPhase = "idle" | "waiting" | "scanned" | "confirmed" | "expired";

export interface WechatLoginState {
  phase: WechatLoginPhase;
  sessionId: string;
  qr: string;
  expiresAt: number;
  notices: Partial<Record<"wechatLogin", Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export const wechatLoginStore = liveStore<WechatLoginState>({
  phase: "idle", sessionId: "", qr: "", expiresAt: 0, notices: {}, busy: {},
});

const { change, notify, run, call, clearNotice } = sectionActions<"wechatLogin", WechatLoginState>(wechatLoginStore);

export const wechatPollMs = 2000;

let timer: ReturnType<typeof setTimeout> | null = null;
let onSignedIn: () => void = () => {};

function stop(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

function schedule(): void {
  stop();
  timer = setTimeout(() => { timer = null; void poll(); }, wechatPollMs);
}

async function poll(): Promise<void> {
  const state = wechatLoginStore.get();
  if (state.phase !== "waiting" && state.phase !== "scanned") return;
  if (Date.now() >= state.expiresAt) {
    change(() => ({ phase: "expired" }));
    notify("wechatLogin", "二维码已过期", true);
    return;
  }
  const answer = members(await call("wechatLogin", "poll", "zarvo-auth:wechat-status", { sessionId: state.sessionId }));
  // A login given up or replaced meanwhile is not followed on.
  if (wechatLoginStore.get().sessionId !== state.sessionId || wechatLoginStore.get().phase === "idle") return;
  const status = textOf(members(answer.data).status).toUpperCase();
  if (status === "CONFIRMED") {
    change(() => ({ phase: "confirmed" }));
    notify("wechatLogin", "登录成功");
    onSignedIn();
    return;
  }
  if (status === "SCANNED" && wechatLoginStore.get().phase !== "scanned") {
    change(() => ({ phase: "scanned" }));
    notify("wechatLogin", "已扫码，请在手机上确认");
  }
  schedule();
}

// A new code to scan; `signedIn` runs once the login is confirmed.
export async function startWechatLogin(signedIn: () => void): Promise<void> {
  stop();
  onSignedIn = signedIn;
  const answer = members(await run("wechatLogin", "start", "zarvo-auth:wechat-url"));
  const data = members(answer.data);
  const qr = textOf(data.qrContentUrl) || textOf(data.url);
  if (answer.success !== true || qr === "") {
    if (answer.success === true) notify("wechatLogin", "服务没有返回可扫描的二维码", true);
    return;
  }
  const seconds = typeof data.expiresIn === "number" && data.expiresIn > 0 ? data.expiresIn : 120;
  change(() => ({ phase: "waiting", sessionId: textOf(data.sessionId), qr, expiresAt: Date.now() + seconds * 1000 }));
  clearNotice("wechatLogin");
  schedule();
}

export function cancelWechatLogin(): void {
  stop();
  change(() => ({ phase: "idle", sessionId: "", qr: "" }));
  clearNotice("wechatLogin");
}

// The view closed: the code is given up.
export const closeWechatLogin = cancelWechatLogin;
