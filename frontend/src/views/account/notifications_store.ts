// The official account's notifications (通知): listed from the service, one
// or all marked read. Their window commands answer the service's own reply.
import { callCommand, errorText, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";
import { localDateTime } from "../time_text";
import { onAccountChange } from "./account_store";

export interface RemoteNotification { id: string; title: string; body: string; read: boolean; time: string }

export interface NotificationsState {
  items: RemoteNotification[];
  unread: number;
  notices: Partial<Record<"notifications", Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export const notificationsStore = liveStore<NotificationsState>({ items: [], unread: 0, notices: {}, busy: {} });

const { change, notify, clearNotice, attempt } = sectionActions<"notifications", NotificationsState>(notificationsStore);

function readNotification(value: unknown): RemoteNotification {
  const body = members(value);
  const time = Number(body.created_at ?? body.createdAt);
  return {
    id: textOf(body.id) || String(body.id ?? ""),
    title: textOf(body.title) || "通知",
    body: textOf(body.body) || textOf(body.content),
    read: body.read === true || body.is_read === true || body.isRead === true,
    time: Number.isFinite(time) && time > 0 ? localDateTime(time) : "",
  };
}

// The items of the service's reply, wrapped or not.
function itemsOf(answer: unknown): unknown[] {
  const body = members(answer);
  const data = body.data;
  if (Array.isArray(data)) return data;
  const inner = members(data);
  for (const list of [inner.items, inner.notifications, body.items, body.notifications])
    if (Array.isArray(list)) return list;
  return [];
}

// A list the service would not give is said so in the person's words; what
// it answered stays behind 详情.
export const listFailureLead = "通知暂时无法读取";

export async function loadNotifications(): Promise<void> {
  const answer = await attempt("notifications", "list", async () => {
    try {
      return await callCommand("notifications_list_remote", { limit: 50 });
    } catch (error) {
      throw `${listFailureLead}：${errorText(error)}`;
    }
  });
  if (answer === null) return;
  const items = itemsOf(answer).map(readNotification);
  change(() => ({ items, unread: items.filter((item) => !item.read).length }));
  // The list was read: a notice that it could not be is no longer true.
  const notice = notificationsStore.get().notices.notifications;
  if (notice && notice.error && notice.text.startsWith(listFailureLead)) clearNotice("notifications");
}

export async function markRead(id: string): Promise<void> {
  const answer = await attempt("notifications", `read-${id}`,
    () => callCommand("notifications_mark_remote_read", { notificationId: id }));
  if (answer === null) return;
  change((state) => {
    const items = state.items.map((item) => (item.id === id ? { ...item, read: true } : item));
    return { items, unread: items.filter((item) => !item.read).length };
  });
}

export async function markAllRead(): Promise<void> {
  const answer = await attempt("notifications", "read-all", () => callCommand("notifications_mark_all_remote_read"));
  if (answer === null) return;
  change((state) => ({ items: state.items.map((item) => ({ ...item, read: true })), unread: 0 }));
  notify("notifications", "已全部标记为已读");
}

// Another account or service: the last one's notifications go.
onAccountChange(() => change(() => ({ items: [], unread: 0, notices: {} })));
