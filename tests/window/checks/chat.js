// The page checks `--self-test=chat` and `--self-test=chat-reopen`:
// a long chat session used as a person would, with the store's model
// answering, and the same session read back after the program started again.

// Opens the saved session "长会话", asks a question the model answers with a
// knowledge search and a slow reply that cites an anchor, then asks for a
// long list and stops it. Prints whether the view stayed at the bottom while
// the message, the tool card and the reply came, whether it left the place
// alone while scrolled up, what the tool card and the citation showed, and
// what the stopped reply showed before and after the stop.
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
  await photo("chat-citation", answer && answer.querySelector(".chat-quote-head"));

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
