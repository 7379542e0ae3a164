// The 通知 section: the account's notifications from the official service,
// each with 标记已读, and 全部已读. Their texts are shown as text.
import { useLiveStore } from "../live_store";
import { listFailureLead, loadNotifications, markAllRead, markRead, notificationsStore } from "./notifications_store";

// The notice: a list the service would not give in the person's words, what
// it answered behind 详情; any other notice as it is.
function NoticeLine({ text, error }: { text: string; error: boolean }) {
  const lead = `${listFailureLead}：`;
  if (!error || !text.startsWith(lead)) return <p class={`account-notice ${error ? "error" : "muted"}`}>{text}</p>;
  return (
    <div class="account-notice error">
      <span>{listFailureLead}</span>
      <details class="account-notice-detail"><summary>详情</summary><pre>{text.slice(lead.length)}</pre></details>
    </div>
  );
}

export function NotificationsSectionView() {
  const state = useLiveStore(notificationsStore);
  const notice = state.notices.notifications;
  // A list that could not be read is not said to be empty.
  const listFailed = !!notice && notice.error && notice.text.startsWith(listFailureLead);
  return (
    <section class="account-notifications">
      <div class="account-row">
        <h3>通知{state.unread > 0 ? `（${state.unread} 条未读）` : ""}</h3>
        <button type="button" disabled={state.busy.list === true} onClick={() => void loadNotifications()}>刷新通知</button>
        <button type="button" disabled={state.unread === 0 || state.busy["read-all"] === true}
                onClick={() => void markAllRead()}>全部已读</button>
      </div>
      {/* A list read before, shown while a later read failed, says so. */}
      {listFailed && state.items.length > 0 && <p class="muted notifications-stale">以下是上次读到的通知，可能不是最新的</p>}
      {state.items.length === 0 ? (listFailed ? null : <p class="muted">（没有通知）</p>) : (
        <ul>
          {state.items.map((item) => (
            <li key={item.id} class={item.read ? "read" : "unread"} data-notification={item.id}>
              <div class="notification-title">{item.title} <span class="muted">{item.time}</span></div>
              {item.body !== "" && <div class="notification-body">{item.body}</div>}
              {!item.read && (
                <button type="button" disabled={state.busy[`read-${item.id}`] === true}
                        onClick={() => void markRead(item.id)}>标记已读</button>
              )}
            </li>
          ))}
        </ul>
      )}
      {notice && <NoticeLine text={notice.text} error={notice.error} />}
    </section>
  );
}
