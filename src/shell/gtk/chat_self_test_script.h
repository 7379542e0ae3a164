// The page checks of `zarvo --self-test=chat` and `--self-test=chat-reopen`:
// a long chat session used as a person would, with the store's model
// answering, and the same session read back after the program started again.
#pragma once

namespace zarvo {

// Opens the saved session "长会话", asks a question the model answers with a
// knowledge search and a slow reply that cites an anchor, then asks for a
// long list and stops it. Prints whether the view stayed at the bottom while
// the message, the tool card and the reply came, whether it left the place
// alone while scrolled up, what the tool card and the citation showed, and
// what the stopped reply showed before and after the stop.
inline constexpr const char* kChatSelfTestScript = R"JS(
pollMs = 20;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open" };
const transcript = () => document.querySelector(".chat-transcript");
const shownItems = () => [...(document.querySelector(".chat-transcript-items") || transcript() || { children: [] }).children];
const atBottom = () => { const t = transcript(); return !!t && t.scrollHeight - t.scrollTop - t.clientHeight < 4; };
const replies = () => [...document.querySelectorAll(".chat-message.assistant")];
const lastReply = () => replies().pop() || null;
const listItems = () => (lastReply() ? lastReply().querySelectorAll(".markdown li").length : 0);
const send = async (message) => {
  const box = document.querySelector(".chat-composer textarea");
  box.value = message;
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送", document.querySelector(".chat-composer"));
};
const steps = async () => {
  await waitFor(() => !!document.querySelector(".chat-sessions li button[data-session-id='s-long']"), 10000);
  document.querySelector(".chat-sessions li button[data-session-id='s-long']").click();
  await waitFor(() => document.querySelectorAll(".chat-message.user").length === 20, 10000);
  await sleep(200);
  const t = transcript();
  out.overflows = !!t && t.scrollHeight > t.clientHeight * 2;
  out.openedAtBottom = atBottom();

  out.step = "ask";
  const tools = () => [...document.querySelectorAll(".chat-tool")];
  await send("合同期限是多久？");
  await waitFor(() => document.querySelectorAll(".chat-message.user").length === 21, 5000);
  out.messageAtBottom = atBottom();
  await waitFor(() => tools().length === 1 && tools()[0].textContent.includes("完成"), 10000);
  out.toolAtBottom = atBottom();
  // While the reply streams, every look finds its end in view.
  await waitFor(() => !!document.querySelector(".chat-message.streaming"), 10000);
  // How many looks there are depends on how often a busy machine runs the
  // page's timers; each one must find the end in view.
  let looks = 0, misses = 0;
  while (document.querySelector(".chat-message.streaming") && looks < 1000) {
    looks += 1;
    if (!atBottom()) misses += 1;
    await sleep(pollMs);
  }
  out.streamLooks = looks;
  out.streamMisses = misses;
  await sleep(300);
  out.replyAtBottom = atBottom();

  out.step = "tool";
  const card = tools()[0];
  if (card) {
    out.toolHead = text(".chat-tool-head", card);
    out.toolTarget = text(".chat-tool-target", card);
    out.toolCount = text(".chat-tool-count", card);
    const raw = card.querySelector("details.chat-tool-raw");
    out.rawBehindDisclosure = !!raw && !raw.open && !!raw.querySelector(".chat-tool-output");
    out.raw = text(".chat-tool-output", card);
    out.cardShows = card.innerText;
  }

  out.step = "cite";
  const answer = replies().find((r) => r.textContent.includes("合同期限为五年"));
  const citations = () => (answer ? [...answer.querySelectorAll(".chat-citation")] : []);
  out.citations = citations().map((b) => b.textContent);
  if (citations()[0]) citations()[0].click();
  await waitFor(() => !!answer && (!!answer.querySelector(".chat-quote-text") || !!answer.querySelector(".chat-quote-error")), 5000);
  out.quoteHead = answer ? text(".chat-quote-head", answer) : null;
  out.quote = answer ? text(".chat-quote-text", answer) : null;
  out.quoteError = answer ? text(".chat-quote-error", answer) : null;

  out.step = "scroll";
  await send("列四十项");
  await waitFor(() => listItems() >= 3, 10000);
  out.listAtBottom = atBottom();
  // The reader scrolls up: new items leave the place alone.
  transcript().scrollTop = 0;
  await sleep(100);
  const seenUp = listItems();
  await waitFor(() => listItems() >= seenUp + 3, 5000);
  out.leftAlone = transcript().scrollTop === 0;
  // Back at the bottom, the view follows again.
  transcript().scrollTop = transcript().scrollHeight;
  await sleep(100);
  const seenDown = listItems();
  await waitFor(() => listItems() >= seenDown + 2, 5000);
  out.followsAgain = atBottom();

  out.step = "stop";
  out.streamingBeforeStop = !!document.querySelector(".chat-message.streaming") && !!button("停止");
  const before = replies().length;
  await press("停止");
  await waitFor(() => !!document.querySelector(".chat-notice"), 5000);
  out.stopped = text(".chat-notice");
  out.stoppedText = lastReply() ? lastReply().textContent : null;
  out.stoppedItems = listItems();
  // The model goes on answering; nothing more shows.
  await sleep(1000);
  out.repliesAfterStop = replies().length - before;
  out.lastAfterStop = lastReply() ? lastReply().textContent : null;
  out.streamingAfterStop = !!document.querySelector(".chat-message.streaming");
  out.noticesAfterStop = document.querySelectorAll(".chat-notice").length;
  const last = shownItems().pop();
  out.lastIsNotice = !!last && last.classList.contains("chat-notice");
  out.stopButtonGone = !button("停止");
  out.step = "done";
};
await Promise.race([steps(), sleep(60000)]);
return JSON.stringify(out);
)JS";

// The same session after the program started again: the stopped reply is
// there as it was shown, marked as stopped, the turn's tool card is back, and
// the cited anchor still opens its quote; a knowledge search's card and a
// reply citing its anchor.
inline constexpr const char* kChatReopenSelfTestScript = R"JS(
pollMs = 20;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open" };
const steps = async () => {
  await waitFor(() => !!document.querySelector(".chat-sessions li button[data-session-id='s-long']"), 10000);
  out.sessionTooltip = document.querySelector(".chat-sessions li button[data-session-id='s-long']").title;
  document.querySelector(".chat-sessions li button[data-session-id='s-long']").click();
  await waitFor(() => document.querySelectorAll(".chat-message.user").length === 22, 10000);
  const items = [...(document.querySelector(".chat-transcript-items") || document.querySelector(".chat-transcript")).children];
  out.lastKinds = items.slice(-3).map((node) =>
    node.classList.contains("user") ? "user" : node.classList.contains("assistant") ? "assistant"
      : node.classList.contains("chat-notice") ? "notice" : node.className);
  const replies = [...document.querySelectorAll(".chat-message.assistant")];
  out.stoppedText = replies.length ? replies[replies.length - 1].textContent : null;
  out.notice = text(".chat-notice");
  // The turn's tool card, rebuilt from the stored result.
  out.reopenedTools = [...document.querySelectorAll(".chat-tool")].map((card) => ({
    target: text(".chat-tool-target", card), count: text(".chat-tool-count", card), done: card.textContent.includes("完成") }));
  out.step = "cite";
  const answer = replies.find((r) => r.textContent.includes("合同期限为五年"));
  const citation = answer ? answer.querySelector(".chat-citation") : null;
  out.citation = citation ? citation.textContent : null;
  if (citation) citation.click();
  await waitFor(() => !!answer && (!!answer.querySelector(".chat-quote-text") || !!answer.querySelector(".chat-quote-error")), 5000);
  out.quote = answer ? text(".chat-quote-text", answer) : null;
  out.quoteError = answer ? text(".chat-quote-error", answer) : null;

  // A knowledge search's result, delivered as the window delivers a turn's
  // events: its card counts the hits, and the reply citing one of its
  // anchors names the file and lines the result gave.
  out.step = "known";
  const anchorId = answer ? answer.querySelector(".chat-citation").title : "";
  const runtimeEvent = (eventType, payload) => bridge.__dispatch("runtime:event", JSON.stringify({
    eventType, sessionId: "s-long", taskId: null, runtimeId: null, parentRuntimeId: null, payload, timestamp: Date.now() }));
  const result = { sourceId: "chat-docs", totalMatches: 1, hits: [{ path: "terms.md", lineStart: 1, lineEnd: 1, anchorIds: [anchorId],
    absolutePath: "/srv/elsewhere/terms.md" }] };
  runtimeEvent("runtime:tool-start", { callId: "call-known", name: "Search", input: { sourceId: "chat-docs", query: "term" } });
  runtimeEvent("runtime:tool-end", { callId: "call-known", name: "Search", output: { success: true, content: JSON.stringify(result, null, 2) } });
  runtimeEvent("runtime:text-delta", { stream: "response", content: `依据 ${anchorId}，期限五年。` });
  runtimeEvent("runtime:done", { content: "" });
  const knownCard = () => [...document.querySelectorAll(".chat-tool")].pop();
  await waitFor(() => !!knownCard() && !!knownCard().querySelector(".chat-tool-count"), 5000);
  out.knownCount = knownCard() ? text(".chat-tool-count", knownCard()) : null;
  out.knownCardShows = knownCard() ? knownCard().innerText : null;
  const lastReply = () => [...document.querySelectorAll(".chat-message.assistant")].pop();
  await waitFor(() => !!lastReply() && !!lastReply().querySelector(".chat-citation"), 5000);
  out.knownCitations = lastReply() ? [...lastReply().querySelectorAll(".chat-citation")].map((b) => b.textContent) : null;

  // A sentence further down a file, cited by a search hit whose block spans
  // lines 3 to 13: chip and quote give the sentence's own line, and the
  // reply reads without the raw anchor id.
  out.step = "lines";
  // The note's sentence as the indexer anchored it, from the note's first blocks.
  let noteAnchor = "";
  for (let n = 0; n < 4 && !noteAnchor; ++n) {
    const block = await settle(bridge.invoke("ipc_invoke", { channel: "knowledge:read",
      payload: { sourceId: "chat-docs", blockId: `chat-docs:note-248.md#${n}` } }));
    const anchors = block.ok && block.value && Array.isArray(block.value.anchors) ? block.value.anchors : [];
    const found = anchors.find((a) => a.quoteText === "第二行的句子。");
    if (found) noteAnchor = found.anchorId;
  }
  out.noteAnchorFound = !!noteAnchor;
  const noteHit = { sourceId: "chat-docs", totalMatches: 1, hits: [{ path: "note-248.md", lineStart: 3, lineEnd: 13, anchorIds: [noteAnchor] }] };
  runtimeEvent("runtime:tool-start", { callId: "call-lines", name: "Search", input: { sourceId: "chat-docs", query: "期限" } });
  runtimeEvent("runtime:tool-end", { callId: "call-lines", name: "Search", output: { success: true, content: JSON.stringify(noteHit) } });
  runtimeEvent("runtime:text-delta", { stream: "response", content: `第二行写明了期限（${noteAnchor}）。` });
  runtimeEvent("runtime:done", { content: "" });
  await waitFor(() => !!lastReply() && lastReply().textContent.includes("第二行写明了期限") && !!lastReply().querySelector(".chat-citation"), 5000);
  const noteReply = lastReply();
  out.linesReplyText = noteReply ? (text(".markdown", noteReply) || "").trim() : null;
  const noteChip = noteReply ? noteReply.querySelector(".chat-citation") : null;
  if (noteChip) noteChip.click();
  await waitFor(() => !!noteReply && !!noteReply.querySelector(".chat-quote-text"), 5000);
  out.linesQuoteHead = noteReply ? text(".chat-quote-head", noteReply) : null;
  await sleep(100);
  out.linesChip = noteReply && noteReply.querySelector(".chat-citation") ? noteReply.querySelector(".chat-citation").textContent : null;
  out.step = "done";
};
await Promise.race([steps(), sleep(30000)]);
return JSON.stringify(out);
)JS";

}  // namespace zarvo
