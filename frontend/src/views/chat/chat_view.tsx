// The chat view: the saved sessions, the open session's messages, tool
// calls (summarised, the raw result behind a disclosure), the knowledge
// anchors a reply cites (each opening its quote), approval prompts, the
// 子代理 panel of a routed reply (subagent_panel.tsx), its
// context usage, the composer and the stop button. Model text is shown as
// cleaned Markdown (components/markdown.ts); user text and tool output only
// ever as text.
import { render } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import type { ChatItem, ChatSession, ErrorItem, ToolItem } from "./chat_session";
import {
  answerChatApproval, chatState, compactChatContext, refreshSavedSessions, retryChatTurn, startChatEvents, subscribeChat,
  type ChatState,
} from "./chat_store";
import { askChatReadiness, chatReadinessStore, startChatReadinessEvents } from "./chat_readiness";
import { isChildSession, SessionList, shownTitle } from "./chat_session_list";
import type { SessionOwner } from "./session_owners";
import { PendingDecisions } from "./pending_decisions";
import { ApprovalPrompt } from "./approval_prompt";
import { SubagentPanel } from "./subagent_panel";
import { WorkflowCall } from "./workflow_card";
import { startWorkflowDocketEvents } from "./workflow_docket_store";
import { Composer } from "./chat_composer";
import { useLiveStore } from "../live_store";
import { FileReferenceList } from "../../components/file_panel";
import { PaperclipIcon } from "../../components/icons";
import { fileReferencesOf } from "../../components/file_references";
import { renderMarkdown } from "../../components/markdown";
import { members, textOf } from "../channel_call";
import { AnchorQuote } from "./chat_quote";
import { ApprovalCards } from "../cli/cli_approval_card";
import "../cli/cli.css";
import {
  anchorFromId, anchorLabel, anchorsInResult, citedAnchorIds, parseToolResult, resultCount, toolTarget, withoutAnchorIds, type AnchorFacts,
} from "./tool_result";
import "./chat_signin.css";
import { boundTargets, startAuthoringTargetEvents, type AuthoringTarget } from "./authoring_target";
import { AuthoringTargetBar } from "./authoring_target_bar";
import { startWriteProposalEvents } from "./write_proposals";
import { WriteProposalCards } from "./write_proposal_cards";
import { MediaCard, mediaAnswerOf } from "./media_cards";
import { intentWord, roleWord, toolNameWord } from "../words";
import { shellCommandRan, shownShellOutput, mcpResultSummary, toolFailureWords } from "./chat_words";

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

// Model text as cleaned Markdown, placed whole on every change, in the same
// commit as the message itself: a message never shows up empty for a frame.
function Markdown({ text }: { text: string }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => { if (box.current) renderMarkdown(box.current, text); }, [text]);
  return <div class="markdown" ref={box} />;
}

// A failed turn: its description once, the way to ask again (on the last
// failure of a session that is not running) and the detail behind a
// disclosure.
function ErrorNotice({ item, onRetry }: { item: ErrorItem; onRetry?: () => void }) {
  const { signInNeeded } = useLiveStore(chatReadinessStore);
  return (
    <div class="chat-error error">
      <div class="chat-error-message">{item.message}</div>
      {item.hint && <div class="chat-error-hint muted">{item.hint}</div>}
      {(item.signIn || signInNeeded) && <div><a class="chat-error-link" href="#account">{toAccount}</a></div>}
      {onRetry && <div class="chat-actions chat-error-actions"><button type="button" class="chat-retry" onClick={onRetry}>重试</button></div>}
      {item.detail && (
        <details class="chat-error-detail">
          <summary>详情</summary>
          <pre>{item.detail}</pre>
        </details>
      )}
    </div>
  );
}

// A tool call's failure: its words in the open, what the tool answered
// behind 详情.
function ToolFailure({ content, shell = false }: { content: string; shell?: boolean }) {
  const failure = useMemo(() => toolFailureWords(content, shell), [content, shell]);
  return (
    <div class="chat-tool-error error">
      <span class="chat-tool-error-words">{failure.words}</span>
      {failure.raw !== null && (
        <details class="chat-tool-error-detail"><summary>详情</summary><pre>{failure.raw}</pre></details>
      )}
    </div>
  );
}

// The words of a CLI run's state.
const cliStatusWords: Record<string, string> = {
  pending: "等待", awaiting_escalation: "等待批准", running: "运行中", completed: "完成", failed: "失败",
  cancelled: "已取消",
};

// What a "shell" call ran: the command, its output (live from the CLI
// runtime's log events, else the tool's answer), its state and exit code,
// and that it waits for the person's decision on its approval card.
function ShellCall({ item }: { item: ToolItem }) {
  const answer = useMemo(() => members(item.output ? parseToolResult(item.output.content) : null), [item.output]);
  const command = textOf(members(item.input).command);
  const live = item.cli;
  const output = shownShellOutput(command, live && live.output !== ""
    ? live.output
    : [textOf(answer.stdout), textOf(answer.stderr)].filter((part) => part !== "").join("\n"));
  const status = live?.status || textOf(answer.status);
  // A refused approval ended the run: said as that, with the reason typed.
  const refused = live ? live.refusal : null;
  const exitCode = live && live.exitCode !== null ? live.exitCode
    : typeof answer.exitCode === "number" ? answer.exitCode : null;
  const failed = item.output !== undefined && !item.output.success;
  const ran = command ? shellCommandRan(command) : null;
  // A failed run the app gave no network: that, and how to ask for it.
  const offline = textOf(answer.withoutNetwork);
  // One whose output shows a setting of the person's home missing: that its
  // home was its own.
  const homeless = textOf(answer.withoutHome);
  return (
    <div class={`chat-tool chat-shell${failed || status === "failed" ? " failed" : ""}`}>
      <div class="chat-tool-head">
        命令行 · <span class="chat-shell-status">
          {refused !== null ? "已拒绝" : cliStatusWords[status] ?? (item.output ? (failed ? "失败" : "完成") : "运行中")}
        </span>
        {exitCode !== null && <span class="chat-shell-exit muted"> · 退出码 {exitCode}</span>}
      </div>
      {command && <pre class="chat-shell-command">{command}</pre>}
      {ran && <div class="chat-shell-ran">{ran}</div>}
      {live?.escalation && refused === null && <div class="chat-shell-escalation">等待你在批准卡片中决定</div>}
      {refused && <div class="chat-shell-refusal">拒绝理由：{refused}</div>}
      {output && <pre class="chat-shell-output">{output}</pre>}
      {offline && <p class="chat-shell-offline">{offline}</p>}
      {homeless && <p class="chat-shell-offline chat-shell-home">{homeless}</p>}
      {failed && <ToolFailure content={item.output!.content} shell />}
    </div>
  );
}

// A tool call as a summary (the tool, what it looked for or at, how many
// hits it answered, its state), a failure's text, and the input and the raw
// result behind disclosures.
function ToolCall({ item }: { item: ToolItem }) {
  const media = useMemo(() => mediaAnswerOf(item), [item.name, item.output]);
  if (media) return <MediaCard answer={media} />;
  if (item.name === "workflow") return <WorkflowCall item={item} />;
  return item.name === "shell" ? <ShellCall item={item} /> : <GenericToolCall item={item} />;
}

function GenericToolCall({ item }: { item: ToolItem }) {
  const status = !item.output ? "运行中" : item.output.success ? "完成" : "失败";
  const failed = item.output !== undefined && !item.output.success;
  const target = toolTarget(item.input);
  const count = useMemo(
    () => (item.output && item.output.success ? resultCount(parseToolResult(item.output.content)) : null), [item.output]);
  const raw = item.output ? item.output.content : item.partial;
  // An MCP tool's card says what it answered; the raw result stays behind its disclosure.
  const answered = useMemo(
    () => (item.output && item.output.success && /^mcp(__|$)/.test(item.name) ? mcpResultSummary(item.output.content) : null),
    [item.name, item.output]);
  return (
    <div class={`chat-tool${failed ? " failed" : ""}`}>
      <div class="chat-tool-head" data-tool={item.name}>{toolNameWord(item.name)} · {status}</div>
      {(target || count !== null) && (
        <div class="chat-tool-summary">
          {target && <span class="chat-tool-target">{target}</span>}
          {count !== null && <span class="chat-tool-count muted">{count} 条结果</span>}
        </div>
      )}
      {answered && <div class="chat-tool-answer">{answered}</div>}
      {item.description && <div class="muted">{item.description}</div>}
      {failed && <ToolFailure content={item.output!.content} />}
      <details>
        <summary>输入</summary>
        <pre>{show(item.input)}</pre>
      </details>
      {raw && !failed && (
        <details class="chat-tool-raw">
          <summary>原始结果</summary>
          <pre class="chat-tool-output">{raw}</pre>
        </details>
      )}
      {item.output && <FileReferenceList references={fileReferencesOf(item.input, item.output.content)} />}
    </div>
  );
}

// The anchors a reply cites, each a button that opens its quote below; read
// again only when the reply or the session's anchors change.
// A chip whose lines the result did not give takes them from its quote
// once read, so chip and quote name the same lines.
function Citations({ reply, known }: { reply: string; known: Map<string, AnchorFacts> }) {
  const [open, setOpen] = useState<AnchorFacts | null>(null);
  const [read, setRead] = useState<Map<string, AnchorFacts>>(new Map());
  const anchors = useMemo(
    () => citedAnchorIds(reply, known.keys()).map((id) => read.get(id) ?? known.get(id) ?? anchorFromId(id)),
    [reply, known, read]);
  if (anchors.length === 0) return null;
  return (
    <div class="chat-citations">
      <div class="chat-citation-list">
        <span class="muted">引用</span>
        {anchors.map((anchor) => (
          <button key={anchor.anchorId} type="button" title={anchor.anchorId}
                  class={`chat-citation${open?.anchorId === anchor.anchorId ? " active" : ""}`}
                  onClick={() => setOpen(open?.anchorId === anchor.anchorId ? null : anchor)}>
            {anchorLabel(anchor)}
          </button>
        ))}
      </div>
      {open && <AnchorQuote key={open.anchorId} anchor={open}
                            onRead={(facts) => setRead((before) => new Map(before).set(facts.anchorId, facts))} />}
    </div>
  );
}

// What the reply of a session the app started reads as, by the view that
// asked for it: the view shows what the model answered (as JSON, for the
// app to read), so the chat says where, the raw answer behind 模型回复原文.
const appReplyWords: Partial<Record<SessionOwner, string>> = {
  brand: "品牌初始化分析的结果，已写入“品牌 → 初始化”。",
  wander: "漫步生成的选题，已保存在“漫步”的记录里。",
};

// The JSON object a reply is, whole or in one fenced block.
function replyObject(text: string): boolean {
  const trimmed = text.trim();
  const fenced = /^```(?:json)?\s*([\s\S]*?)\s*```$/.exec(trimmed);
  try {
    const value = JSON.parse(fenced ? fenced[1] : trimmed);
    return typeof value === "object" && value !== null && !Array.isArray(value);
  } catch {
    return false;
  }
}

function Item({ sessionId, item, anchors, owner, onRetry }: {
  sessionId: string; item: ChatItem; anchors: Map<string, AnchorFacts>; owner: SessionOwner; onRetry?: () => void;
}) {
  // The sessions the app started hold its own requests, not the person's.
  const byApp = owner !== "person" && owner !== "subagent";
  switch (item.kind) {
    case "user":
      return (
        <div class={`chat-message ${byApp ? "app" : "user"}`}>
          {byApp && <span class="chat-message-who">应用</span>}
          {item.text}
          {item.attachments.length > 0 && (
            <div class="chat-message-files muted">
              {item.attachments.map((name, index) => (
                <span key={index} class="chat-message-file"><PaperclipIcon />{name}</span>
              ))}
            </div>
          )}
        </div>
      );
    case "assistant":
      if (byApp && !item.open && appReplyWords[owner] && replyObject(item.text)) {
        return (
          <div class="chat-message assistant">
            <p class="chat-app-reply">{appReplyWords[owner]}</p>
            <details class="chat-app-raw">
              <summary>模型回复原文</summary>
              <pre>{item.text}</pre>
            </details>
          </div>
        );
      }
      return (
        <div class={`chat-message assistant${item.open ? " streaming" : ""}`}>
          {item.thought && (
            <details class="chat-thought">
              <summary>思考过程</summary>
              <div>{item.thought}</div>
            </details>
          )}
          <Markdown text={item.open ? item.text : withoutAnchorIds(item.text, citedAnchorIds(item.text, anchors.keys()))} />
          {!item.open && <Citations reply={item.text} known={anchors} />}
        </div>
      );
    case "tool":
      return <ToolCall item={item} />;
    case "approval":
      return <ApprovalPrompt item={item} onAnswer={(confirmed) => answerChatApproval(sessionId, item.callId, confirmed)} />;
    case "error":
      return <ErrorNotice item={item} onRetry={onRetry} />;
    case "subagents":
      return <SubagentPanel sessionId={sessionId} item={item} />;
    case "notice":
      return <div class="chat-notice muted">{item.text}</div>;
    case "route":
      return (
        <div class="chat-route">
          <div class="chat-route-head">
            路由：<span class="chat-route-intent" data-intent={item.intent}>{intentWord(item.intent)}</span>
            {" · 角色 "}<span class="chat-route-role" data-role={item.role}>{roleWord(item.role)}</span>
          </div>
          {/* A reasoning that is only the router's own label ("llm-route") says nothing to the person. */}
          {item.reasoning && !/^[a-z0-9_-]+$/i.test(item.reasoning) && <p class="chat-route-reasoning muted">{item.reasoning}</p>}
          {item.roles.length > 0 && (
            <ul class="chat-route-roles">
              {item.roles.map((role, index) => (
                <li key={index}><span class="chat-route-role-id">{roleWord(role.roleId)}</span>：{role.summary}</li>
              ))}
            </ul>
          )}
        </div>
      );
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

type ToolOutput = NonNullable<ToolItem["output"]>;

// The knowledge anchors the session's tool results name, by id. Each result
// is read once; the map stays the same object until a result is added, so
// a streamed reply does not make the replies before it read again.
function useKnownAnchors(items: ChatItem[]): Map<string, AnchorFacts> {
  const kept = useRef<{ outputs: ToolOutput[]; known: Map<string, AnchorFacts> }>({ outputs: [], known: new Map() });
  const outputs: ToolOutput[] = [];
  for (const item of items) if (item.kind === "tool" && item.output && item.output.success) outputs.push(item.output);
  const before = kept.current.outputs;
  if (outputs.length !== before.length || outputs.some((output, index) => output !== before[index])) {
    const known = new Map<string, AnchorFacts>();
    for (const output of outputs) {
      let anchors = anchorsByOutput.get(output);
      if (!anchors) {
        anchors = anchorsInResult(parseToolResult(output.content));
        anchorsByOutput.set(output, anchors);
      }
      for (const anchor of anchors) known.set(anchor.anchorId, anchor);
    }
    kept.current = { outputs, known };
  }
  return kept.current.known;
}

const anchorsByOutput = new WeakMap<ToolOutput, AnchorFacts[]>();

// Follows new content down (a message, a streamed reply, a tool card, a
// panel that opens late) while the reader is at the bottom, and leaves the
// place alone once they scrolled up; a message of their own brings them
// down again. Only a scroll that moved away from where the view itself put
// it is the reader's: the scroll event of the view's own move may come
// after more content arrived, and must not read as the reader leaving.
function Transcript({ session, owner }: { session: ChatSession; owner: SessionOwner }) {
  const box = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const placed = useRef<number | null>(null);
  // What the view saw at its last look: the place and the two latest
  // heights. A reader's scroll may be delivered after more content arrived,
  // so their place is measured against the content as it was when they
  // moved, not as it is when the event comes.
  const seen = useRef<number | null>(null);
  const heights = useRef<[number, number]>([0, 0]);
  const lastItem = session.items[session.items.length - 1];
  const follow = () => {
    const node = box.current;
    if (!node) return;
    if (node.scrollHeight !== heights.current[1]) heights.current = [heights.current[1], node.scrollHeight];
    // The reader moved since the last look and its scroll event has not come
    // yet: where they went decides. (A window grown taller moves the place
    // too, but keeps it at the bottom.)
    if (seen.current !== null && Math.abs(node.scrollTop - seen.current) >= 2) {
      const before = heights.current[0] || node.scrollHeight;
      following.current = before - node.scrollTop - node.clientHeight < 40;
      placed.current = null;
    }
    if (following.current) {
      node.scrollTop = node.scrollHeight - node.clientHeight;
      placed.current = node.scrollTop;
    }
    seen.current = node.scrollTop;
  };
  useLayoutEffect(() => {
    if (lastItem && lastItem.kind === "user") {
      following.current = true;
      seen.current = null;
    }
    follow();
  }, [session.items]);
  useEffect(() => {
    if (!content.current || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(follow);
    observer.observe(content.current);
    return () => observer.disconnect();
  }, []);
  const onScroll = () => {
    const node = box.current;
    if (!node) return;
    if (placed.current !== null && Math.abs(node.scrollTop - placed.current) < 2) return;
    placed.current = null;
    const height = Math.min(node.scrollHeight, heights.current[1] || node.scrollHeight);
    following.current = height - node.scrollTop - node.clientHeight < 40;
    seen.current = node.scrollTop;
  };
  const anchors = useKnownAnchors(session.items);
  return (
    <div class="chat-transcript" ref={box} onScroll={onScroll}>
      <div class="chat-transcript-items" ref={content}>
        {session.items.map((item, index) => (
          <Item key={item.key} sessionId={session.id} item={item} anchors={anchors} owner={owner}
                onRetry={item.kind === "error" && index === session.items.length - 1 && !session.running
                  ? () => retryChatTurn(session.id) : undefined} />
        ))}
        <ApprovalCards sessionId={session.id} />
        <WriteProposalCards sessionId={session.id} />
      </div>
    </div>
  );
}

// How full the open session's context is, and the way to compact it.
function ContextBar({ state, session }: { state: ChatState; session: ChatSession }) {
  return (
    <div class="chat-context">
      <span class="chat-usage muted">
        {state.usage ? `约 ${state.usage.tokens} tokens / 阈值 ${state.usage.threshold}` : ""}
      </span>
      <button type="button" class="chat-compact" disabled={session.running} onClick={() => compactChatContext(session.id)}>
        压缩上下文
      </button>
      {state.compaction && <span class="chat-compaction muted">{state.compaction}</span>}
    </div>
  );
}

// The open session's authoring target: bound in this run, else saved.
function useAuthoringTarget(state: ChatState): AuthoringTarget | null {
  const bound = useLiveStore(boundTargets);
  if (state.openId === null) return null;
  return bound.get(state.openId) ?? state.saved?.find((entry) => entry.id === state.openId)?.authoring ?? null;
}

function ChatView() {
  const state = useChatState();
  const session = state.sessions.find((s) => s.id === state.openId) ?? null;
  const saved = state.saved?.find((entry) => entry.id === state.openId);
  // A 漫步 run's session goes by the notes it drew, as its row does.
  const title = (saved?.owner === "wander" ? saved.title : "") || session?.title || saved?.title || "";
  const owner = saved?.owner ?? "person";
  const authoring = useAuthoringTarget(state);
  return (
    <div class="chat">
      <SessionList state={state} />
      <section class="chat-main">
        <h2>{state.openId ? shownTitle(title) : "对话"}</h2>
        <AuthoringTargetBar target={authoring} />
        {session && <ContextBar state={state} session={session} />}
        {session ? <Transcript key={session.id} session={session} owner={owner} />
          : state.openId ? <p class="muted">正在读取消息…</p> : <p class="muted">发送第一条消息即开始新的会话。</p>}
        <PendingDecisions state={state} />
        <SignInNotice />
        {state.openId && isChildSession(state, state.openId)
          ? <p class="chat-readonly muted">子代理的会话，只读</p>
          : <Composer key={state.openId ?? ""} session={session} />}
      </section>
    </div>
  );
}

// Mounts the view into `root`; the answer unmounts it again.
export function renderChat(root: HTMLElement): () => void {
  startChatEvents();
  startChatReadinessEvents();
  startAuthoringTargetEvents();
  startWriteProposalEvents();
  startWorkflowDocketEvents();
  askChatReadiness();
  refreshSavedSessions();
  root.replaceChildren();
  render(<ChatView />, root);
  return () => render(null, root);
}
