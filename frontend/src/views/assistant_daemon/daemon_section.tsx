// The "本地助手服务" section of the settings: the local assistant service's
// state and status sentence, where it listens, its switches, start and stop,
// the hook addresses, the Feishu, relay and Weixin settings (secrets shown
// masked), the access token (copied, or replaced, never shown) and the last
// log lines. Everything the back end sends is shown as text. A new token is
// made only once the person confirmed it, since the old one stops at once.
import { render } from "preact";
import { useState } from "preact/hooks";
import { useDraft } from "../draft";
import { members, textOf } from "../channel_call";
import { useLiveStore } from "../live_store";
import {
  copyDaemonToken, daemonStore, openDaemon, rotateDaemonToken, saveDaemonConfig, startDaemon, startWeixinLogin,
  stopDaemon, waitWeixinLogin, type DaemonState,
} from "./daemon_store";
import { localTime, millisText } from "../time_text";
import "./daemon.css";
import { statusTextWord } from "../words";

type Draft = Record<string, unknown>;

function TokenRow({ busy }: { busy: boolean }) {
  const [confirming, setConfirming] = useState(false);
  return (
    <>
      <p class="daemon-token">
        <code>********</code>
        <button type="button" disabled={busy} onClick={() => void copyDaemonToken()}>复制</button>
        {!confirming && <button type="button" disabled={busy} onClick={() => setConfirming(true)}>重新生成</button>}
      </p>
      {confirming && (
        <div class="daemon-token-confirm">
          <p>重新生成后旧令牌立即失效，正在使用它的本机程序需要换用新令牌。确定重新生成吗？</p>
          <button type="button" class="danger" disabled={busy}
                  onClick={() => { setConfirming(false); void rotateDaemonToken(); }}>确认重新生成</button>
          <button type="button" onClick={() => setConfirming(false)}>取消</button>
        </div>
      )}
    </>
  );
}

// A channel object as it goes back: the computed address is not stored.
function channelDraft(value: unknown): Draft {
  const copy = { ...members(value) };
  delete copy.webhookUrl;
  return copy;
}

// What the form edits, as the service's view last said it.
function configDraft(view: NonNullable<DaemonState["view"]>): Draft {
  return {
    host: view.host, port: view.port, enabled: view.enabled, autoStart: view.autoStart,
    feishu: channelDraft(view.feishu), relay: channelDraft(view.relay), weixin: channelDraft(view.weixin),
  };
}

function TextField({ label, value, secret, onInput }: {
  label: string; value: unknown; secret?: boolean; onInput: (text: string) => void;
}) {
  return (
    <label class="field daemon-field">
      <span>{label}</span>
      {secret
        ? <input type="password" aria-label={label} value={textOf(value)}
                 onInput={(event) => onInput(event.currentTarget.value)} />
        : <input type="text" aria-label={label} value={textOf(value)}
                 onInput={(event) => onInput(event.currentTarget.value)} />}
    </label>
  );
}

function Switch({ label, value, onChange }: { label: string; value: unknown; onChange: (on: boolean) => void }) {
  return (
    <label class="daemon-switch">
      <input type="checkbox" aria-label={label} checked={value === true}
             onChange={(event) => onChange(event.currentTarget.checked)} />
      {label}
    </label>
  );
}

function timeOf(at: string): string {
  return millisText(at, localTime);
}

function DaemonSection() {
  const state: DaemonState = useLiveStore(daemonStore);
  const view = state.view;
  const [draft, setDraft] = useDraft<Draft>(view ? configDraft(view) : {}, [view]);
  if (!view) {
    return (
      <section class="daemon">
        <h3>本地助手服务</h3>
        {state.notice ? <p class={state.notice.error ? "error" : "muted"}>{state.notice.text}</p> : <p class="muted">读取中…</p>}
      </section>
    );
  }
  const set = (key: string, value: unknown) => setDraft((current) => ({ ...current, [key]: value }));
  const setIn = (channel: string, key: string, value: unknown) =>
    setDraft((current) => ({ ...current, [channel]: { ...members(current[channel]), [key]: value } }));
  const feishu = members(draft.feishu);
  const relay = members(draft.relay);
  const weixin = members(draft.weixin);
  const config = (): Draft => {
    const out: Draft = { ...draft, port: Number(draft.port) };
    const args = weixin.sidecarArgsText;
    if (typeof args === "string") {
      const nextWeixin: Draft = { ...weixin, sidecarArgs: args.split("\n").filter((line) => line.length > 0) };
      delete nextWeixin.sidecarArgsText;
      out.weixin = nextWeixin;
    }
    return out;
  };
  const listening = view.listening === true;
  const hooks: Array<[string, unknown]> = [
    ["飞书事件", members(view.feishu).webhookUrl], ["通用转发", members(view.relay).webhookUrl],
    ["微信转发", members(view.weixin).webhookUrl], ["知识库导入", members(view.knowledgeApi).webhookUrl],
  ];
  const argsText = typeof weixin.sidecarArgsText === "string"
    ? weixin.sidecarArgsText
    : (Array.isArray(weixin.sidecarArgs) ? weixin.sidecarArgs.filter((a) => typeof a === "string").join("\n") : "");
  return (
    <section class="daemon">
      <h3>本地助手服务</h3>
      <p class="daemon-state">
        <strong class={listening ? "daemon-running" : "muted"}>{listening ? "运行中" : "未运行"}</strong>
        {statusTextWord(textOf(view.lastError)) !== "空闲" && <>{" "}<span>{statusTextWord(textOf(view.lastError))}</span></>}
      </p>
      <div class="daemon-row">
        <TextField label="监听地址" value={draft.host} onInput={(text) => set("host", text)} />
        <TextField label="端口" value={String(draft.port ?? "")} onInput={(text) => set("port", text)} />
        <Switch label="启用" value={draft.enabled} onChange={(on) => set("enabled", on)} />
        <Switch label="自动启动" value={draft.autoStart} onChange={(on) => set("autoStart", on)} />
      </div>
      <div class="daemon-actions">
        <button type="button" disabled={state.busy} onClick={() => void startDaemon(config())}>启动</button>
        <button type="button" disabled={state.busy} onClick={() => void stopDaemon()}>停止</button>
        <button type="button" disabled={state.busy} onClick={() => void saveDaemonConfig(config())}>保存设置</button>
      </div>
      {state.notice && <p class={`daemon-notice ${state.notice.error ? "error" : "muted"}`}>{state.notice.text}</p>}

      <h4>访问令牌</h4>
      <TokenRow busy={state.busy} />
      <p class="muted daemon-hint">本机程序访问服务时带上 “Authorization: Bearer 令牌”；只有健康检查不需要令牌。</p>

      <h4>接入地址</h4>
      <ul class="daemon-hooks">
        {hooks.map(([label, url]) => <li key={label}><span>{label}</span> <code>{textOf(url) || "（未运行或端口为 0）"}</code></li>)}
      </ul>

      <h4>飞书</h4>
      <div class="daemon-row">
        <Switch label="启用飞书" value={feishu.enabled} onChange={(on) => setIn("feishu", "enabled", on)} />
        <Switch label="按会话回复" value={feishu.replyUsingChatId} onChange={(on) => setIn("feishu", "replyUsingChatId", on)} />
      </div>
      <TextField label="App ID" value={feishu.appId} onInput={(text) => setIn("feishu", "appId", text)} />
      <TextField label="App Secret" value={feishu.appSecret} secret onInput={(text) => setIn("feishu", "appSecret", text)} />
      <TextField label="验证令牌（Verification Token）" value={feishu.verificationToken} secret
                 onInput={(text) => setIn("feishu", "verificationToken", text)} />

      <h4>通用转发</h4>
      <div class="daemon-row">
        <Switch label="启用通用转发" value={relay.enabled !== false} onChange={(on) => setIn("relay", "enabled", on)} />
      </div>
      <TextField label="转发令牌" value={relay.authToken} secret onInput={(text) => setIn("relay", "authToken", text)} />

      <h4>微信转发</h4>
      <div class="daemon-row">
        <Switch label="启用微信" value={weixin.enabled} onChange={(on) => setIn("weixin", "enabled", on)} />
        <Switch label="随服务启动辅助进程" value={weixin.autoStartSidecar}
                onChange={(on) => setIn("weixin", "autoStartSidecar", on)} />
        <span class="muted">{weixin.sidecarRunning === true ? "辅助进程运行中" : "辅助进程未运行"}</span>
        <span class="muted">{weixin.connected === true ? `已登录 ${textOf(weixin.accountId)}` : "未登录"}</span>
      </div>
      <TextField label="辅助进程程序" value={weixin.sidecarCommand} onInput={(text) => setIn("weixin", "sidecarCommand", text)} />
      <label class="field daemon-field">
        <span>辅助进程参数（每行一个）</span>
        <textarea aria-label="辅助进程参数" value={argsText}
                  onInput={(event) => setIn("weixin", "sidecarArgsText", event.currentTarget.value)} />
      </label>
      <TextField label="辅助进程工作目录" value={weixin.sidecarCwd} onInput={(text) => setIn("weixin", "sidecarCwd", text)} />
      <TextField label="微信转发令牌" value={weixin.authToken} secret onInput={(text) => setIn("weixin", "authToken", text)} />
      {textOf(weixin.lastSidecarError) && <p class="error">{textOf(weixin.lastSidecarError)}</p>}
      {weixin.sidecarNeedsApproval === true && (
        <div class="daemon-actions">
          <button type="button" disabled={state.busy}
                  onClick={() => void startDaemon({ ...config(), weixin: { ...members(config().weixin), approveSidecar: true } })}>
            批准辅助进程并启动
          </button>
        </div>
      )}
      <div class="daemon-actions">
        <button type="button" disabled={state.busy} onClick={() => void startWeixinLogin()}>开始微信登录</button>
        <button type="button" disabled={state.busy} onClick={() => void waitWeixinLogin()}>检查登录状态</button>
      </div>

      <h4>日志</h4>
      <ol class="daemon-log" aria-label="本地助手服务日志">
        {state.logs.length === 0 && <li class="muted">暂无日志</li>}
        {state.logs.map((line, index) => (
          <li key={`${line.at}-${index}`}><time>{timeOf(line.at)}</time> <span>{line.message}</span></li>
        ))}
      </ol>
    </section>
  );
}

// Mounts the section into `root`; the answer unmounts it again.
export function renderDaemonSection(root: HTMLElement): () => void {
  render(<DaemonSection />, root);
  openDaemon();
  return () => render(null, root);
}
