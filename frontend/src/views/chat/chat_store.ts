// The chat sessions of this run and the chat turn channels that act on them.
// It outlives the chat view, so a reply keeps streaming into its session while
// another view is open. Only sessions made here are kept: until the back end
// lists stored sessions, those are the sessions the view can show.
import { listen, sendChannel } from "../../bridge";
import { errorText } from "../channel_call";
import {
  addError, addUserMessage, applyRuntimeEvent, chooseApproval, newSession, readEnvelope,
  type ChatSession,
} from "./chat_session";

export interface ChatState {
  sessions: ChatSession[];
  openId: string | null;
}

type Listener = (state: ChatState) => void;

let state: ChatState = { sessions: [], openId: null };
const listeners = new Set<Listener>();
let listening = false;
let lastIdMillis = 0;

function publish(next: ChatState): void {
  state = next;
  for (const listener of Array.from(listeners)) listener(state);
}

function changeSession(id: string, change: (session: ChatSession) => ChatSession): void {
  const index = state.sessions.findIndex((session) => session.id === id);
  if (index < 0) return;
  const sessions = [...state.sessions];
  sessions[index] = change(sessions[index]);
  publish({ ...state, sessions });
}

// "session-<ms>", made here so the view knows which events belong to the
// session before the back end has said anything about it.
function newSessionId(): string {
  lastIdMillis = Math.max(Date.now(), lastIdMillis + 1);
  return `session-${lastIdMillis}`;
}

// The reply, tool calls, approvals and errors arrive as runtime events, whose
// envelope names the session; the "chat:" copies of those events do not.
export function startChatEvents(): void {
  if (listening) return;
  listening = true;
  listen("runtime:event", (value) => {
    const envelope = readEnvelope(value);
    if (envelope && envelope.sessionId !== null) changeSession(envelope.sessionId, (s) => applyRuntimeEvent(s, envelope));
  });
  listen("chat:session-title-updated", (value) => {
    const body = value as { sessionId?: unknown; title?: unknown } | null;
    if (typeof body?.sessionId !== "string" || typeof body.title !== "string") return;
    const title = body.title;
    changeSession(body.sessionId, (session) => ({ ...session, title }));
  });
}

export function chatState(): ChatState {
  return state;
}

export function subscribeChat(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// `null` opens an empty composer; the first message then makes the session.
export function openChatSession(id: string | null): void {
  publish({ ...state, openId: id });
}

export function sendChatMessage(message: string): void {
  let id = state.openId;
  if (id === null) {
    id = newSessionId();
    publish({ sessions: [newSession(id), ...state.sessions], openId: id });
  }
  const sessionId = id;
  changeSession(sessionId, (session) => addUserMessage(session, message));
  sendChannel("chat:send-message", { sessionId, message }).catch((error) =>
    changeSession(sessionId, (session) => addError(session, errorText(error))));
}

export function cancelChatGeneration(sessionId: string): void {
  sendChannel("chat:cancel", { sessionId }).catch((error) =>
    changeSession(sessionId, (session) => addError(session, errorText(error), false)));
}

export function answerChatApproval(sessionId: string, callId: string, confirmed: boolean): void {
  changeSession(sessionId, (session) => chooseApproval(session, callId, confirmed));
  sendChannel("chat:confirm-tool", { callId, confirmed }).catch((error) =>
    changeSession(sessionId, (session) => chooseApproval(session, callId, undefined, errorText(error))));
}
