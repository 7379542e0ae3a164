// The chat view: the sessions of this run, the open session's messages, tool
// calls and approval prompts, the composer and the stop button. Model text
// is shown as cleaned Markdown (components/markdown.ts); user text and tool
// output only ever as text.
import { render } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { ApprovalItem, ChatItem, ChatSession, ErrorItem, ToolItem } from "./chat_session";
import {
  answerChatApproval, cancelChatGeneration, chatState, openChatSession, sendChatMessage, startChatEvents,
  subscribeChat, type ChatState,
} from "./chat_store";
import { askChatReadiness, chatReadinessStore, startChatReadinessEvents } from "./chat_readiness";
import { useLiveStore } from "../live_store";
import { FileReferenceList } from "../../components/file_panel";
import { fileReferencesOf } from "../../components/file_references";
import { renderMarkdown } from "../../components/markdown";
import "./chat_signin.css";

const untitled = "新对话";
const toAccount = "前往“账号”登录官方账号";

function useChatState(): ChatState {
  const [current, setCurrent] = useState(chatState());
  useEffect(() => {
    setCurrent(chatState());
    return subscribeChat(setCurrent);
  }, []);
  return current;
}

function show(value: unknown): string {
  return typeof value === "string" ? value : JSON.stringify(value, null, 2);
}

function SessionList({ state }: { state: ChatState }) {
  return (
    <aside class="chat-sessions">
      <button class="chat-new" onClick={() => openChatSession(null)}>新对话</button>
      <p class="muted chat-note">仅列出本次运行中的会话：读取已保存会话的功能尚未构建。</p>
      <ul>
        {state.sessions.map((session) => (
          <li key={session.id}>
            <button class={session.id === state.openId ? "active" : ""} title={session.id}
                    onClick={() => openChatSession(session.id)}>
              {session.title || untitled}{session.running ? " …" : ""}
            </button>
          </li>
        ))}
      </ul>
    </aside>
  );
}

// Model text as cleaned Markdown, placed whole on every change.
function Markdown({ text }: { text: string }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => { if (box.current) renderMarkdown(box.current, text); }, [text]);
  return <div class="markdown" ref={box} />;
}

function ErrorNotice({ item }: { item: ErrorItem }) {
  const { signInNeeded } = useLiveStore(chatReadinessStore);
  return (
    <div class="chat-error error">
      <div class="chat-error-message">{item.message}</div>
      {item.detail && <div class="chat-error-detail">{item.detail}</div>}
      {item.hint && <div class="chat-error-hint muted">{item.hint}</div>}
      {(item.signIn || signInNeeded) && <div><a class="chat-error-link" href="#account">{toAccount}</a></div>}
    </div>
  );
}

function ToolCall({ item }: { item: ToolItem }) {
  const status = !item.output ? "运行中" : item.output.success ? "完成" : "失败";
  return (
    <div class={`chat-tool${item.output && !item.output.success ? " failed" : ""}`}>
      <div class="chat-tool-head">工具 {item.name} · {status}</div>
      {item.description && <div class="muted">{item.description}</div>}
      <details>
        <summary>输入</summary>
        <pre>{show(item.input)}</pre>
      </details>
      {(item.output || item.partial) && <pre class="chat-tool-output">{item.output ? item.output.content : item.partial}</pre>}
      {item.output && <FileReferenceList references={fileReferencesOf(item.input, item.output.content)} />}
    </div>
  );
}

function ApprovalPrompt({ sessionId, item }: { sessionId: string; item: ApprovalItem }) {
  const answered = item.answer !== undefined;
  return (
    <div class="chat-approval">
      <div class="chat-tool-head">需要确认：{item.title || item.name}</div>
      {item.description && <p>{item.description}</p>}
      {item.impact && <p class="muted">影响：{item.impact}</p>}
      {answered ? (
        <p class="chat-approval-answer">{item.answer}</p>
      ) : item.choice !== undefined ? (
        <p class="muted">{item.choice ? "已批准，等待执行…" : "已拒绝…"}</p>
      ) : (
        <div class="chat-actions">
          <button class="approve" onClick={() => answerChatApproval(sessionId, item.callId, true)}>批准</button>
          <button class="reject" onClick={() => answerChatApproval(sessionId, item.callId, false)}>拒绝</button>
        </div>
      )}
      {item.failure && <p class="error">{item.failure}</p>}
    </div>
  );
}

function Item({ sessionId, item }: { sessionId: string; item: ChatItem }) {
  switch (item.kind) {
    case "user":
      return <div class="chat-message user">{item.text}</div>;
    case "assistant":
      return (
        <div class={`chat-message assistant${item.open ? " streaming" : ""}`}>
          {item.thought && (
            <details class="chat-thought">
              <summary>思考过程</summary>
              <div>{item.thought}</div>
            </details>
          )}
          <Markdown text={item.text} />
        </div>
      );
    case "tool":
      return <ToolCall item={item} />;
    case "approval":
      return <ApprovalPrompt sessionId={sessionId} item={item} />;
    case "error":
      return <ErrorNotice item={item} />;
    case "notice":
      return <div class="chat-notice muted">{item.text}</div>;
  }
}

// While the chat's model waits for the official sign-in, the way to it.
function SignInNotice() {
  const { signInNeeded } = useLiveStore(chatReadinessStore);
  if (!signInNeeded) return null;
  return (
    <div class="chat-signin-notice">
      使用官方模型前请先登录官方账号。
      <div><a class="chat-error-link" href="#account">{toAccount}</a></div>
    </div>
  );
}

// Follows a streaming reply down, unless the reader has scrolled up to read
// something earlier.
function Transcript({ session }: { session: ChatSession }) {
  const box = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  useEffect(() => {
    const node = box.current;
    if (node && following.current) node.scrollTop = node.scrollHeight;
  }, [session.items]);
  const onScroll = () => {
    const node = box.current;
    if (node) following.current = node.scrollHeight - node.scrollTop - node.clientHeight < 40;
  };
  return (
    <div class="chat-transcript" ref={box} onScroll={onScroll}>
      {session.items.map((item) => <Item key={item.key} sessionId={session.id} item={item} />)}
    </div>
  );
}

function Composer({ session }: { session: ChatSession | null }) {
  const [draft, setDraft] = useState("");
  const running = session?.running ?? false;
  const send = () => {
    const message = draft.trim();
    if (message === "" || running) return;
    setDraft("");
    sendChatMessage(message);
  };
  return (
    <form class="chat-composer" onSubmit={(event) => { event.preventDefault(); send(); }}>
      <textarea value={draft} placeholder="输入消息，Enter 发送，Shift+Enter 换行" rows={3}
                onInput={(event) => setDraft(event.currentTarget.value)}
                onKeyDown={(event) => {
                  // An input method still composing owns the Enter key.
                  if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
                    event.preventDefault();
                    send();
                  }
                }} />
      <div class="chat-actions">
        {running && session && (
          <button type="button" class="chat-stop" onClick={() => cancelChatGeneration(session.id)}>停止</button>
        )}
        <button type="submit" class="chat-send" disabled={running || draft.trim() === ""}>发送</button>
      </div>
    </form>
  );
}

function ChatView() {
  const state = useChatState();
  const session = state.sessions.find((s) => s.id === state.openId) ?? null;
  return (
    <div class="chat">
      <SessionList state={state} />
      <section class="chat-main">
        <h2>{session ? session.title || untitled : "对话"}</h2>
        {session ? <Transcript key={session.id} session={session} /> : <p class="muted">发送第一条消息即开始新的会话。</p>}
        <SignInNotice />
        <Composer key={session?.id ?? ""} session={session} />
      </section>
    </div>
  );
}

// Mounts the view into `root`; the answer unmounts it again.
export function renderChat(root: HTMLElement): () => void {
  startChatEvents();
  startChatReadinessEvents();
  askChatReadiness();
  root.replaceChildren();
  render(<ChatView />, root);
  return () => render(null, root);
}
