// The same session after the program started again: the stopped reply is
// there as it was shown, marked as stopped, the turn's tool card is back, and
// the cited anchor still opens its quote; a knowledge search's card and a
// reply citing its anchor; a sentence further down a file cited by a hit
// over its block, chip and quote naming its own line.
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
  // The chip takes the lines the quote read; it is read once it agrees, or after a bound.
  const chipText = () => (noteReply && noteReply.querySelector(".chat-citation") ? noteReply.querySelector(".chat-citation").textContent : null);
  await waitFor(() => !!out.linesQuoteHead && out.linesQuoteHead.endsWith(chipText() || "\u0000"), 3000);
  out.linesChip = chipText();
  out.step = "done";
};
await Promise.race([steps(), sleep(30000)]);
return JSON.stringify(out);
