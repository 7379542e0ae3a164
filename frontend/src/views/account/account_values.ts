// How the account view reads what the back end tells of the official sign-in:
// the auth state snapshot, the user, the points record, the model entries,
// the API key records and the realm choices. Every reader takes any JSON
// value and never throws, because the service's own members vary between
// its versions.
import { members, textOf } from "../channel_call";

export interface AuthSnapshot {
  status: string;
  loggedIn: boolean;
  session: Record<string, unknown> | null;
  points: unknown;
  models: unknown[];
  lastError: string | null;
}

export interface RealmOption {
  id: string;
  label: string;
}

export const signedOutSnapshot: AuthSnapshot = {
  status: "anonymous", loggedIn: false, session: null, points: null, models: [], lastError: null,
};

// Until a reply names the realms, the two the service runs.
export const knownRealms: RealmOption[] = [
  { id: "cn", label: "中国大陆账号" },
  { id: "global", label: "海外账号" },
];

const statusLabels: Record<string, string> = {
  anonymous: "未登录",
  restoring: "正在恢复登录",
  authenticated: "已登录",
  refreshing: "正在刷新登录",
  degraded: "登录状态异常",
  reauthRequired: "登录已失效，请重新登录",
};

function objectOrNull(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function nonBlank(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : null;
}

export function readSnapshot(value: unknown): AuthSnapshot {
  const body = members(value);
  return {
    status: textOf(body.status) || "anonymous",
    loggedIn: body.loggedIn === true,
    session: objectOrNull(body.session),
    points: body.points ?? null,
    models: Array.isArray(body.models) ? body.models : [],
    lastError: nonBlank(body.lastError) ?? nonBlank(body.degradedReason),
  };
}

// Restoring, refreshing and degraded sign-ins still hold a session the
// service may accept; only these two mean there is none to use.
export function isSignedIn(snapshot: AuthSnapshot): boolean {
  return snapshot.loggedIn && snapshot.status !== "anonymous" && snapshot.status !== "reauthRequired";
}

export function statusLabel(status: string): string {
  return statusLabels[status] ?? status;
}

// The name to greet the user by: the first of the profile's usual name
// members that holds text, else the phone number.
export function userName(user: unknown): string {
  const body = members(user);
  for (const key of ["displayName", "nickname", "name", "username", "phone", "email"]) {
    const text = nonBlank(body[key]);
    if (text !== null) return text;
  }
  return "官方账号用户";
}

function numberOf(value: unknown): number | null {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (typeof value === "string" && value.trim() !== "") {
    const parsed = Number(value.trim());
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

// The balance of a points record (or of a user object that carries one).
export function pointsBalance(record: unknown): number | null {
  const body = members(record);
  for (const key of ["points", "balance", "pointsBalance", "currentPoints", "current_points", "availablePoints",
                     "available_points"]) {
    const value = numberOf(body[key]);
    if (value !== null) return value;
  }
  return null;
}

export function formatPoints(balance: number | null): string {
  if (balance === null) return "—";
  return Number.isInteger(balance) ? String(balance) : balance.toFixed(2);
}

export function modelLabel(item: unknown): string {
  if (typeof item === "string") return item;
  const body = members(item);
  const name = nonBlank(body.name) ?? nonBlank(body.displayName) ?? nonBlank(body.display_name);
  const id = nonBlank(body.id) ?? nonBlank(body.model) ?? nonBlank(body.modelName);
  if (name !== null && id !== null && name !== id) return `${name} (${id})`;
  return name ?? id ?? JSON.stringify(item);
}

export interface ApiKeyRow {
  name: string;
  // The key as the service shows it: its first and last characters.
  shown: string;
  current: boolean;
  active: boolean;
  // The full text, known only for keys issued to this device; it is never
  // shown in a list, only sent back to make the key the current one.
  fullKey: string | null;
}

export function readApiKey(record: unknown): ApiKeyRow {
  const body = members(record);
  const prefix = nonBlank(body.key_prefix) ?? nonBlank(body.keyPrefix) ?? "";
  const last4 = nonBlank(body.key_last4) ?? nonBlank(body.keyLast4) ?? "";
  return {
    name: nonBlank(body.name) ?? "API Key",
    shown: prefix || last4 ? `${prefix}…${last4}` : "（未显示）",
    current: body.isCurrent === true,
    active: body.is_active !== false && body.isActive !== false,
    fullKey: nonBlank(body.apiKey),
  };
}

export function readRealms(value: unknown): RealmOption[] | null {
  if (!Array.isArray(value)) return null;
  const realms: RealmOption[] = [];
  for (const entry of value) {
    const body = members(entry);
    const id = nonBlank(body.id);
    if (id !== null) realms.push({ id, label: nonBlank(body.label) ?? id });
  }
  return realms.length > 0 ? realms : null;
}

// The realm a list of choices marks active.
export function activeRealmOf(value: unknown): string | null {
  if (!Array.isArray(value)) return null;
  for (const entry of value) {
    const body = members(entry);
    if (body.active === true && nonBlank(body.id) !== null) return nonBlank(body.id);
  }
  return null;
}
