// The page check `--self-test=chat-media`: the saved session
// "媒体会话" asked twice to analyse a video, the store's model answering
// each time with a video analysis of the command tool and a short reply, and
// once for a set of pictures without a plan.

// Prints what the first analysis card shows (its head, summary, scenes with
// their start and end, highlights and warnings, whether it is marked 缓存)
// and the same of the second card, which the cache answered; then what the
// card of a refused set of three pictures says and hints.
pollMs = 20;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open" };
const cards = () => [...document.querySelectorAll(".media-video-analysis")];
const send = async (message) => {
  const box = document.querySelector(".chat-composer textarea");
  box.value = message;
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送", document.querySelector(".chat-composer"));
};
const describe = (card) => ({
  head: text(".chat-tool-head", card),
  summary: text(".media-summary", card),
  scenes: [...card.querySelectorAll(".media-scene")].map((li) => li.textContent),
  highlights: [...card.querySelectorAll(".media-highlight")].map((li) => li.textContent),
  warnings: [...card.querySelectorAll(".media-warning")].map((li) => li.textContent),
  cached: !!card.querySelector(".media-cache-badge"),
  badge: text(".media-cache-badge", card),
});
const steps = async () => {
  await waitFor(() => !!document.querySelector(".chat-sessions li button[title='s-media']"), 10000);
  document.querySelector(".chat-sessions li button[title='s-media']").click();
  await sleep(200);
  out.step = "first";
  await send("分析这个视频");
  await waitFor(() => cards().length === 1, 15000);
  if (cards()[0]) out.first = describe(cards()[0]);
  await waitFor(() => !button("停止", document.querySelector(".chat-composer")), 10000);
  await sleep(300);
  out.step = "second";
  await send("再分析一次");
  await waitFor(() => cards().length === 2, 15000);
  if (cards()[1]) out.second = describe(cards()[1]);
  await waitFor(() => !button("停止", document.querySelector(".chat-composer")), 10000);
  await sleep(300);
  out.step = "refusal";
  await send("做一组三张图");
  await waitFor(() => !!document.querySelector(".media-refusal"), 15000);
  const refusal = document.querySelector(".media-refusal");
  if (refusal) out.refusal = { message: text(".chat-tool-error", refusal), hint: text(".media-refusal-hint", refusal) };
  out.step = "done";
  out.tools = [...document.querySelectorAll(".chat-tool")].map((c) => c.innerText.slice(0, 300));
};
await Promise.race([steps(), sleep(60000)]);
return JSON.stringify(out);
