// The official account as the account view shows it, and the channels that
// act on it. It outlives the view, so the sign-in events that arrive while
// another view is open still change what the view shows when it comes back.
// Every channel's refusal is kept as the notice of the part of the view that
// asked, shown as the back end wrote it.
import { listen } from "../../bridge";
import { members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";
import {
  activeRealmOf, isSignedIn, knownRealms, readRealms, readSnapshot, signedOutSnapshot,
  type AuthSnapshot, type RealmOption,
} from "./account_values";

export type { Notice };

export type Section = "address" | "realm" | "signIn" | "account" | "models" | "keys";

export interface AccountState {
  snapshot: AuthSnapshot;
  // The stored service address ("" when the realm's own address is used).
  address: string;
  realm: string;
  realms: RealmOption[];
  user: unknown;
  points: unknown;
  models: unknown[];
  keys: unknown[];
  // A key just created, whose full text is shown this once.
  createdKey: { name: string; apiKey: string } | null;
  notices: Partial<Record<Section, Notice>>;
  busy: Partial<Record<string, boolean>>;
}

const initial: AccountState = {
  snapshot: signedOutSnapshot, address: "", realm: "cn", realms: knownRealms, user: null, points: null,
  models: [], keys: [], createdKey: null, notices: {}, busy: {},
};

export const accountStore = liveStore<AccountState>(initial);

const { change, notify, clearNotice, run } = sectionActions<Section, AccountState>(accountStore);

function presentOr(value: unknown, fallback: unknown): unknown {
  return value === undefined || value === null ? fallback : value;
}

// What the other parts of the view (充值, 通知) hold of the account
// signed in before: dropped when a sign-in begins or ends, so nothing the
// last account or service said stands under the next one's.
const accountChangeHandlers: (() => void)[] = [];
export function onAccountChange(handler: () => void): void {
  accountChangeHandlers.push(handler);
}

// A new snapshot; a sign-in that has just begun loads the account's data,
// one that has ended drops it.
function applySnapshot(value: unknown): void {
  const before = isSignedIn(accountStore.get().snapshot);
  const snapshot = readSnapshot(value);
  const after = isSignedIn(snapshot);
  change((state) => ({
    snapshot,
    user: presentOr(snapshot.session?.user, after ? state.user : null),
    points: presentOr(snapshot.points, after ? state.points : null),
    models: snapshot.models.length > 0 ? snapshot.models : after ? state.models : [],
    realm: textOf(snapshot.session?.realm) || state.realm,
  }));
  if (after !== before) for (const handler of accountChangeHandlers) handler();
  // Signed in again: a notice that asked for it (the address's) is done.
  if (after && !before) clearNotice("address");
  if (after && !before) void loadAccountData();
  if (!after && before) change(() => ({ keys: [], createdKey: null, models: [], points: null, user: null }));
}

async function loadAuthState(): Promise<void> {
  const answer = await run("account", "state", "auth:get-state");
  if (answer !== null) applySnapshot(answer);
}

async function loadAddress(): Promise<void> {
  const answer = await run("address", "settings", "db:get-settings");
  if (answer === null) return;
  const settings = members(answer);
  const realm = textOf(settings.zarvo_official_realm).trim();
  change((state) => ({
    address: textOf(settings.zarvo_official_base_url),
    realm: isSignedIn(state.snapshot) ? state.realm : state.realms.some((r) => r.id === realm) ? realm : state.realm,
  }));
}

async function loadPoints(): Promise<void> {
  const answer = members(await run("account", "points", "zarvo-auth:points"));
  if (answer.points !== undefined && answer.points !== null) change(() => ({ points: answer.points }));
  if (typeof answer.error === "string" && answer.error !== "") notify("account", answer.error, true);
}

export async function loadModels(): Promise<void> {
  const answer = members(await run("models", "models", "official:models:list"));
  if (Array.isArray(answer.models)) change(() => ({ models: answer.models as unknown[] }));
}

export async function loadKeys(): Promise<void> {
  const answer = members(await run("keys", "keys", "zarvo-auth:api-keys:list"));
  if (Array.isArray(answer.keys)) change(() => ({ keys: answer.keys as unknown[] }));
}

// What other parts of the view load once the account is signed in (the
// billing section, the notifications), set by the view while it is open.
let signedInLoaders: () => void = () => {};
export function onAccountSignedIn(load: () => void): void {
  signedInLoaders = load;
}

async function loadAccountData(): Promise<void> {
  signedInLoaders();
  await Promise.all([loadPoints(), loadModels(), loadKeys()]);
}

let listening = false;

// The runtime's snapshot and data, the session and the account data the
// service sent, whichever flow (this view's, a background refresh, a
// renewal) changed them.
function startAccountEvents(): void {
  if (listening) return;
  listening = true;
  listen("auth:state-changed", applySnapshot);
  listen("auth:data-changed", (value) => {
    const body = members(value);
    change((state) => ({
      points: presentOr(body.points, state.points),
      models: Array.isArray(body.models) && body.models.length > 0 ? body.models : state.models,
    }));
  });
  listen("zarvo-auth:session-updated", (value) => {
    const session = members(members(value).session);
    change((state) => ({ user: presentOr(session.user, state.user), realm: textOf(session.realm) || state.realm }));
  });
  listen("zarvo-auth:data-updated", (value) => {
    const body = members(value);
    const realms = readRealms(body.realms);
    change((state) => ({
      user: presentOr(body.user, state.user),
      points: presentOr(body.points, state.points),
      models: Array.isArray(body.models) && body.models.length > 0 ? body.models : state.models,
      realms: realms ?? state.realms,
      realm: textOf(body.realm) || activeRealmOf(body.realms) || state.realm,
    }));
  });
}

// A refusal shown before the person left the view is not shown again when
// they come back.
export function forgetRefusals(): void {
  change((state) => ({
    notices: Object.fromEntries(Object.entries(state.notices).filter(([, notice]) => notice && !notice.error)),
  }));
}

// Everything the view shows, read again when it opens.
export async function openAccount(): Promise<void> {
  startAccountEvents();
  await Promise.all([loadAuthState(), loadAddress()]);
  if (isSignedIn(accountStore.get().snapshot)) await loadAccountData();
}

// Saving the empty text goes back to the realm's own address. Whether it
// was saved: a refused address is not kept in the form as if it were used.
export async function saveAddress(address: string): Promise<boolean> {
  const answer = await run("address", "save-address", "db:save-settings", { zarvo_official_base_url: address.trim() });
  if (answer === null) return false;
  await loadAddress();
  // The account signed in belonged to the old address: the save ended it.
  if (members(answer).officialSignedOut === true) {
    change(() => ({ keys: [], createdKey: null, models: [], points: null, user: null }));
    await loadAuthState();
    notify("address", "服务地址已保存。原地址的账号已退出，请在新地址重新登录");
    return true;
  }
  notify("address", "服务地址已保存");
  return true;
}

export async function sendSmsCode(phone: string): Promise<void> {
  const answer = await run("signIn", "sms", "zarvo-auth:send-sms-code", { phone });
  if (answer !== null) notify("signIn", "验证码已发送");
}

export async function signIn(register: boolean, phone: string, code: string, inviteCode: string): Promise<void> {
  const payload: Record<string, string> = { phone, code };
  if (inviteCode.trim() !== "") payload.inviteCode = inviteCode;
  const channel = register ? "zarvo-auth:register-sms" : "zarvo-auth:login-sms";
  const answer = members(await run("signIn", "sign-in", channel, payload));
  if (answer.success !== true) return;
  const session = members(answer.session);
  change((state) => ({ user: presentOr(session.user, state.user), realm: textOf(session.realm) || state.realm }));
  await loadAuthState();
}

export async function refreshAccount(): Promise<void> {
  const answer = members(await run("account", "refresh", "zarvo-auth:refresh"));
  if (answer.success !== true) return;
  // The refreshed user, points and models arrive as events when it ends.
  notify("account", answer.started === true ? "正在刷新账号数据…" : "账号数据正在刷新中");
}

export async function signOut(): Promise<void> {
  const answer = await run("account", "sign-out", "zarvo-auth:logout");
  if (answer === null) return;
  change(() => ({ keys: [], createdKey: null, models: [], points: null, user: null }));
  await loadAuthState();
}

export async function switchRealm(realm: string): Promise<void> {
  const answer = members(await run("realm", "realm", "zarvo-auth:set-realm", { realm }));
  if (answer.success !== true) return;
  const realms = readRealms(answer.realms);
  change((state) => ({ realms: realms ?? state.realms, realm: textOf(answer.activeRealm) || realm }));
  await loadAddress();
}

export async function createApiKey(name: string): Promise<void> {
  const payload = name.trim() === "" ? {} : { name: name.trim() };
  const answer = members(await run("keys", "create-key", "zarvo-auth:api-keys:create", payload));
  if (answer.success !== true) return;
  const record = members(answer.data);
  const apiKey = textOf(record.apiKey);
  const id = textOf(record.id).trim();
  // Listing again would ask the service, whose list does not say which key
  // is current; the new record takes its place at the front instead.
  change((state) => ({
    createdKey: apiKey === "" ? null : { name: textOf(record.name), apiKey },
    keys: [record, ...state.keys.filter((key) => id === "" || textOf(members(key).id).trim() !== id)],
  }));
  if (apiKey === "") notify("keys", "已创建，但服务没有返回这个 Key 的明文", true);
}

export async function setCurrentApiKey(apiKey: string): Promise<void> {
  const answer = members(await run("keys", "set-current", "zarvo-auth:api-keys:set-current", { apiKey }));
  if (answer.success !== true) return;
  change((state) => ({
    keys: state.keys.map((key) => {
      const body = members(key);
      return key === null || typeof key !== "object" || Array.isArray(key)
        ? key : { ...body, isCurrent: textOf(body.apiKey).trim() === apiKey.trim() };
    }),
  }));
  notify("keys", "已切换当前使用的 Key");
}

// The full text of a created key is shown once: gone when dismissed or when
// the view closes.
export function forgetCreatedKey(): void {
  change(() => ({ createdKey: null }));
}
