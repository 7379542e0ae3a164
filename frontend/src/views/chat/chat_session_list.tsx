// The chat view's list of sessions: the saved ones newest first, rendered 50
// at a time with more on scroll, searched by title, starred ones marked,
// renamed in place, archived, and deleted after a confirmation in the list;
// the sessions the app started folded under their owner; and the archived
// ones, restored or deleted.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import {
  archiveChatSession, deleteChatSession, openChatSession, renameChatSession, restoreChatSession,
  showArchivedSessions, type ChatState, type SavedSession,
} from "./chat_store";
import type { ChatSession } from "./chat_session";
import { isPanelChild } from "./subagent_session";
import { ownerGroups, type SessionOwner } from "./session_owners";
import { storedTimeText } from "../time_text";
import { productNameWord } from "../words";
import "./session_list.css";

export const untitled = "新对话";

// The length the back end cuts a title taken from a message to.
const titleChars = 24;

// A session the back end still calls by its default title ("New Chat",
// or nothing) is shown by the window's own word for it.
// A title cut short keeps no opening bracket or pause it ended on, and one
// cut inside a word ends at the word before it, marked as cut.
export function shownTitle(title: string | null | undefined): string {
  const trimmed = (title ?? "").trim();
  if (trimmed === "" || trimmed.toLowerCase() === "new chat") return untitled;
  const named = productNameWord(trimmed);
  const whole = named === trimmed && [...trimmed].length === titleChars && /[A-Za-z0-9]$/.test(trimmed)
    ? trimmed.replace(/\s+\S*$/, "") + "…" : named;
  return whole.replace(/[\s（(【\[「『《“‘"'，,、：:；;]+$/u, "") || whole;
}

// A row's time, short enough for the list.
function rowTime(text: string): string {
  const millis = /^\d+$/.test(text.trim()) ? Number(text) : Date.parse(text);
  return Number.isFinite(millis) && millis > 0
    ? new Date(millis).toLocaleString("zh-CN", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit", hour12: false })
    : "";
}

// The titles that stand on more than one of these rows: those rows also
// show when they were last updated, so they tell themselves apart.
function repeatedTitles(rows: Row[]): Set<string> {
  const seen = new Set<string>();
  const repeated = new Set<string>();
  for (const row of rows) {
    const title = shownTitle(row.title);
    if (seen.has(title)) repeated.add(title);
    seen.add(title);
  }
  return repeated;
}
const pageSize = 50;

// A subagent's session: listed under its parent, never among the user's
// sessions, and opened read only.
export function isChildSession(state: ChatState, id: string): boolean {
  return state.saved?.some((entry) => entry.id === id && entry.subagent) === true || isPanelChild(state.sessions, id);
}

interface Child {
  id: string;
  title: string;
}

interface Row {
  id: string;
  title: string;
  updatedAt: string;
  starred: boolean;
  running: boolean;
  children: Child[];
}

// The saved sessions laid out, without the sessions of this run: built once
// per listing (and when a session of this run comes or goes), holding the
// listed entries themselves. A row is made only for what the list shows, so
// a history of 10,000 sessions costs one pass when it is listed, not one per
// render (every streamed word of a reply renders the view).
interface SavedLayout {
  // The person's sessions, newest first.
  person: SavedSession[];
  // The sessions each owner started, in the order of `ownerGroups`.
  groups: { owner: Exclude<SessionOwner, "person">; title: string; entries: SavedSession[] }[];
  listed: Set<string>;
  children: Map<string, Child[]>;
}

interface Group {
  owner: Exclude<SessionOwner, "person">;
  title: string;
  entries: SavedSession[];
}

// A subagent's session by its role; its stored title also names its parent,
// which the list already shows above it.
function childOf(entry: SavedSession): Child {
  return { id: entry.id, title: entry.roleId || shownTitle(entry.title) };
}

// `liveIds`: the sessions opened or started in this run; a subagent's
// session is listed under its parent when the parent is listed or is one of them.
function savedLayoutOf(saved: SavedSession[], liveIds: Set<string>): SavedLayout {
  const listed = new Set(saved.map((entry) => entry.id));
  const known = (id: string) => id !== "" && (listed.has(id) || liveIds.has(id));
  const children = new Map<string, Child[]>();
  const person: SavedSession[] = [];
  const grouped = new Map<SessionOwner, SavedSession[]>();
  for (const entry of saved) {
    if (entry.subagent && known(entry.parentId)) {
      const siblings = children.get(entry.parentId);
      if (siblings) siblings.push(childOf(entry));
      else children.set(entry.parentId, [childOf(entry)]);
      continue;
    }
    if (entry.owner === "person") person.push(entry);
    else {
      const rows = grouped.get(entry.owner);
      if (rows) rows.push(entry);
      else grouped.set(entry.owner, [entry]);
    }
  }
  const groups = ownerGroups.filter((group) => grouped.has(group.owner))
    .map((group) => ({ ...group, entries: grouped.get(group.owner)! }));
  return { person, groups, listed, children };
}

// The sessions of this run the listing has not caught up with, each with the
// subagent sessions it spawned; they stand above the saved ones.
function unlistedRows(state: ChatState, layout: SavedLayout): Row[] {
  return state.sessions
    .filter((session) => !layout.listed.has(session.id) && session.items.length > 0 && !state.loading.includes(session.id) &&
      !isChildSession(state, session.id))
    .map((session) => ({
      id: session.id, title: session.title, updatedAt: "", starred: false, running: session.running,
      children: layout.children.get(session.id) ?? [],
    }));
}

// A saved session's row; a session of this run shows its own title and
// whether it is running.
function savedRow(entry: SavedSession, layout: SavedLayout, live: Map<string, ChatSession>): Row {
  const session = live.get(entry.id);
  return {
    id: entry.id, title: entry.subagent ? childOf(entry).title : session?.title || entry.title, updatedAt: entry.updatedAt,
    starred: entry.starred, running: session?.running ?? false, children: layout.children.get(entry.id) ?? [],
  };
}

// The title a saved session's row shows, as the search reads it.
function savedTitle(entry: SavedSession, liveTitles: Map<string, string>): string {
  return entry.subagent ? childOf(entry).title : liveTitles.get(entry.id) || entry.title;
}

function Confirm({ question, onYes, onNo }: { question: string; onYes: () => void; onNo: () => void }) {
  return (
    <div class="chat-confirm">
      <p>{question}</p>
      <div class="chat-actions">
        <button type="button" class="reject" onClick={onYes}>确认删除</button>
        <button type="button" onClick={onNo}>取消</button>
      </div>
    </div>
  );
}

function RenameForm({ row, onDone }: { row: Row; onDone: () => void }) {
  const [title, setTitle] = useState(row.title);
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => { box.current?.focus(); box.current?.select(); }, []);
  const save = async () => {
    // The box itself: a press right after typing may come before the re-render.
    const trimmed = (box.current?.value ?? title).trim();
    if (trimmed === "" || trimmed === row.title) return onDone();
    if (await renameChatSession(row.id, trimmed)) onDone();
  };
  return (
    <form class="chat-rename" onSubmit={(event) => { event.preventDefault(); save(); }}>
      <input ref={box} value={title} aria-label="会话名称" onInput={(event) => setTitle(event.currentTarget.value)}
             onKeyDown={(event) => { if (event.key === "Escape") onDone(); }} />
      <button type="submit">保存</button>
    </form>
  );
}

// The subagent sessions of a routed query, folded under its row until asked
// for (or while one of them is open).
function ChildList({ row, openId }: { row: Row; openId: string | null }) {
  const [open, setOpen] = useState(false);
  const shown = open || row.children.some((child) => child.id === openId);
  return (
    <>
      <button type="button" class="chat-children-toggle" aria-expanded={shown} onClick={() => setOpen(!shown)}>
        {shown ? "▾" : "▸"} 子代理 · {row.children.length}
      </button>
      {shown && (
        <ul class="chat-session-children" aria-label="子代理会话">
          {row.children.map((child) => (
            <li key={child.id}>
              <button class={`chat-session-open chat-session-child${child.id === openId ? " active" : ""}`}
                      data-session-id={child.id} title={child.title} onClick={() => openChatSession(child.id)}>
                子代理 · {child.title}
              </button>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

// The sessions one owner started, folded into one line until asked for (or
// while one of them is open, or a search finds them).
function OwnerGroup({ group, openId, searching, row, children }: {
  group: Group; openId: string | null; searching: boolean; row: (entry: SavedSession) => Row;
  children: Map<string, Child[]>;
}) {
  const [open, setOpen] = useState(false);
  const holdsOpen = openId !== null && group.entries.some((entry) => entry.id === openId ||
    (children.get(entry.id) ?? []).some((child) => child.id === openId));
  const shown = open || holdsOpen || searching;
  const rows = shown ? group.entries.map(row) : [];
  const repeated = repeatedTitles(rows);
  return (
    <li class="chat-owner-group" data-owner={group.owner}>
      <button type="button" class="chat-owner-toggle" aria-expanded={shown} onClick={() => setOpen(!shown)}>
        {shown ? "▾" : "▸"} {group.title} · {group.entries.length}
      </button>
      {shown && (
        <ul class="chat-owner-rows" aria-label={`${group.title} 的会话`}>
          {rows.map((entry) => <SessionRow key={entry.id} row={entry} openId={openId} repeated={repeated} />)}
        </ul>
      )}
    </li>
  );
}

// A row opens its session wherever it is clicked: its tools wait behind a
// menu button of their own beside the title, which never takes the title's
// place, and open on a line under the row.
function SessionRow({ row, openId, repeated }: { row: Row; openId: string | null; repeated?: Set<string> }) {
  const active = row.id === openId;
  const [mode, setMode] = useState<"show" | "menu" | "rename" | "confirm">("show");
  if (mode === "rename") return <li><RenameForm row={row} onDone={() => setMode("show")} /></li>;
  const title = shownTitle(row.title);
  const when = repeated?.has(title) && row.updatedAt ? rowTime(row.updatedAt) : "";
  // The title as stored when the row shows it cut.
  const whole = title.endsWith("…") ? row.title.trim() : title;
  return (
    <li>
      <div class={`chat-session-row${mode === "menu" ? " menu-open" : ""}`}>
        <button class={`chat-session-open${active ? " active" : ""}`} data-session-id={row.id}
                title={row.updatedAt ? `${whole} · 更新于 ${storedTimeText(row.updatedAt)}` : whole}
                onClick={() => openChatSession(row.id)}
                onDblClick={() => setMode("rename")}>
          {row.starred && <span class="chat-star" aria-label="已加星标">★ </span>}
          {title}{row.running ? " …" : ""}
          {when && <span class="chat-session-when"> · {when}</span>}
        </button>
        <button type="button" class="chat-session-menu" aria-label={`会话“${title}”的操作`} aria-expanded={mode === "menu"}
                title="重命名、归档或删除" onClick={() => setMode(mode === "menu" ? "show" : "menu")}>⋯</button>
      </div>
      {mode === "menu" && (
        <div class="chat-session-tools" role="menu" onKeyDown={(event) => { if (event.key === "Escape") setMode("show"); }}>
          <button type="button" role="menuitem" onClick={() => setMode("rename")}>重命名</button>
          <button type="button" role="menuitem" onClick={() => { setMode("show"); archiveChatSession(row.id); }}>归档</button>
          <button type="button" role="menuitem" onClick={() => setMode("confirm")}>删除</button>
        </div>
      )}
      {mode === "confirm" && (
        <Confirm question={`删除会话“${title}”？此操作无法撤销。`}
                 onYes={() => { setMode("show"); deleteChatSession(row.id); }} onNo={() => setMode("show")} />
      )}
      {row.children.length > 0 && <ChildList row={row} openId={openId} />}
    </li>
  );
}

function ArchivedList({ state }: { state: ChatState }) {
  const [confirming, setConfirming] = useState<string | null>(null);
  const archived = state.archived ?? [];
  return (
    <div class="chat-archived">
      {archived.length === 0 && <p class="muted chat-note">没有已归档的会话。</p>}
      <ul>
        {archived.map((entry) => (
          <li key={entry.id}>
            <div class="chat-session-row">
              <span class="chat-archived-title" data-session-id={entry.id}>{shownTitle(entry.title)}</span>
              <span class="chat-session-tools">
                <button type="button" onClick={() => restoreChatSession(entry.id)}>恢复</button>
                <button type="button" onClick={() => setConfirming(entry.id)}>删除</button>
              </span>
            </div>
            {confirming === entry.id && (
              <Confirm question={`删除会话“${shownTitle(entry.title)}”？此操作无法撤销。`}
                       onYes={() => { setConfirming(null); deleteChatSession(entry.id); }}
                       onNo={() => setConfirming(null)} />
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

export function SessionList({ state }: { state: ChatState }) {
  const [query, setQuery] = useState("");
  const [shown, setShown] = useState(pageSize);
  const needle = query.trim().toLowerCase();
  // What of this run's sessions the layout and the search read, as keys that
  // change only when those do (not with every streamed word).
  const liveIdsKey = state.sessions.map((session) => session.id).join("\n");
  const liveTitlesKey = state.sessions.map((session) => `${session.id}\n${session.title}`).join("\n");
  const layout = useMemo(() => savedLayoutOf(state.saved ?? [], new Set(state.sessions.map((session) => session.id))),
    [state.saved, liveIdsKey]);
  const live = new Map(state.sessions.map((session) => [session.id, session]));
  const row = (entry: SavedSession) => savedRow(entry, layout, live);
  const matches = (title: string) => needle === "" || shownTitle(title).toLowerCase().includes(needle);
  // Every saved session is searched, not only the rows shown so far.
  const found = useMemo(() => {
    if (needle === "") return { person: layout.person, groups: layout.groups };
    const titles = new Map(state.sessions.map((session) => [session.id, session.title]));
    const keep = (entry: SavedSession) => matches(savedTitle(entry, titles));
    return {
      person: layout.person.filter(keep),
      groups: layout.groups.map((group) => ({ ...group, entries: group.entries.filter(keep) }))
        .filter((group) => group.entries.length > 0),
    };
  }, [layout, needle, liveTitlesKey]);
  const unlisted = unlistedRows(state, layout).filter((entry) => matches(entry.title));
  const rowCount = unlisted.length + found.person.length;
  const rows = [...unlisted.slice(0, shown), ...found.person.slice(0, Math.max(0, shown - unlisted.length)).map(row)];
  const groups = found.groups;
  const repeated = repeatedTitles(rows);
  const onScroll = (event: Event) => {
    const node = event.currentTarget as HTMLElement;
    if (node.scrollHeight - node.scrollTop - node.clientHeight < 80 && shown < rowCount) setShown(shown + pageSize);
  };
  const archivedOpen = state.archived !== null;
  return (
    <aside class="chat-sessions" onScroll={onScroll}>
      <button class="chat-new" onClick={() => openChatSession(null)}>新对话</button>
      <input class="chat-search" type="search" placeholder="搜索会话标题" aria-label="搜索会话" value={query}
             onInput={(event) => { setQuery(event.currentTarget.value); setShown(pageSize); }} />
      <button type="button" class={`chat-archived-toggle${archivedOpen ? " active" : ""}`}
              onClick={() => showArchivedSessions(!archivedOpen)}>已归档</button>
      {state.actionError && <p class="error chat-note">{state.actionError}</p>}
      {archivedOpen ? <ArchivedList state={state} /> : (
        <>
          {state.listError && <p class="error chat-note">{state.listError}</p>}
          {groups.length > 0 && (
            <ul class="chat-owner-groups" aria-label="应用发起的会话">
              {groups.map((group) => (
                <OwnerGroup key={group.owner} group={group} openId={state.openId} searching={needle !== ""} row={row}
                            children={layout.children} />
              ))}
            </ul>
          )}
          <ul class="chat-session-list">
            {rows.map((entry) => <SessionRow key={entry.id} row={entry} openId={state.openId} repeated={repeated} />)}
          </ul>
          {state.saved !== null && rowCount === 0 && groups.length === 0 && <p class="muted chat-note">{needle ? "没有匹配的会话。" : "还没有会话。"}</p>}
        </>
      )}
    </aside>
  );
}
