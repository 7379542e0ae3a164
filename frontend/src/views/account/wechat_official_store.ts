// The bound WeChat official accounts (公众号): their list with the active
// one, binding an account (checked with WeChat first), unbinding. The app
// secret goes to the back end once and never comes back.
import { members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";
import { localDateTime } from "../time_text";

export interface WechatBinding { id: string; name: string; appId: string; active: boolean; verifiedAt: string }

export interface WechatOfficialState {
  bindings: WechatBinding[];
  notices: Partial<Record<"wechat", Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export const wechatOfficialStore = liveStore<WechatOfficialState>({ bindings: [], notices: {}, busy: {} });

const { change, notify, run, call } = sectionActions<"wechat", WechatOfficialState>(wechatOfficialStore);

export function readBinding(value: unknown): WechatBinding {
  const body = members(value);
  const verified = Number(textOf(body.verifiedAt));
  return {
    id: textOf(body.id),
    name: textOf(body.name),
    appId: textOf(body.appId),
    active: body.isActive === true,
    verifiedAt: Number.isFinite(verified) && verified > 0 ? localDateTime(verified) : "",
  };
}

export async function loadBindings(): Promise<void> {
  const answer = members(await call("wechat", "status", "wechat-official:get-status"));
  if (Array.isArray(answer.bindings)) change(() => ({ bindings: (answer.bindings as unknown[]).map(readBinding) }));
}

// Whether the account was bound (a refusal stays as the notice).
export async function bindAccount(appId: string, secret: string, name: string, setActive: boolean): Promise<boolean> {
  const payload: Record<string, unknown> = { appId, secret, setActive };
  if (name.trim() !== "") payload.name = name;
  const answer = members(await run("wechat", "bind", "wechat-official:bind", payload));
  if (answer.success !== true) return false;
  notify("wechat", `已绑定 ${readBinding(answer.binding).name}`);
  await loadBindings();
  return true;
}

export async function unbindAccount(id: string): Promise<void> {
  const answer = members(await run("wechat", `unbind-${id}`, "wechat-official:unbind", { bindingId: id }));
  if (answer.success !== true) return;
  notify("wechat", "已解绑");
  await loadBindings();
}
