// The same session after the program started again: the stopped reply is
// there as it was shown, marked as stopped, the turn's tool card is back, and
// the cited anchor still opens its quote; a knowledge search's card and a
// reply citing its anchor.
pollMs = 20;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open" };
const steps = async () => {
  await waitFor(() => !!document.querySelector(".chat-sessions li button[title='s-long']"), 10000);
  document.querySelector(".chat-sessions li button[title='s-long']").click();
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
  out.step = "done";
};
await Promise.race([steps(), sleep(30000)]);
return JSON.stringify(out);
