// The page check `--self-test=wander-kept-nothing`: a 漫步 run whose answer
// does not pass the checks, as a person meets it. Opens "漫步", draws the
// cards (two notes and a document folder) and starts a run; reads the error
// it ends with and 历史记录; then opens 对话's 漫步 group, reads the run's
// row and opens its session: its request and the answer that says why
// nothing was kept.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 15000;
await waitFor(() => !!navLink("漫步"), 5000);
const views = !!navLink("漫步");
if (!views) return JSON.stringify({ bridge: true, views });
navLink("漫步").click();
await waitFor(() => !!document.querySelector(".wander-view"), 5000);
const out = { bridge: true, views };
await press("随机抽取素材");
const cards = () => [...document.querySelectorAll(".wander-card")];
await waitFor(() => cards().length === 3, 15000);
out.cardTitles = [...document.querySelectorAll(".wander-card-title")].map((e) => e.textContent);
await press("开始漫步");
await waitFor(() => !!text(".wander-error"), 30000);
out.error = text(".wander-error");
out.history = document.querySelectorAll(".wander-history li").length;
navLink("对话").click();
const ownerToggle = (owner) => document.querySelector(`.chat-owner-group[data-owner="${owner}"] .chat-owner-toggle`);
const ownerRows = (owner) => [...document.querySelectorAll(`.chat-owner-group[data-owner="${owner}"] .chat-session-open`)];
await waitFor(() => !!ownerToggle("wander"), 10000);
if (ownerToggle("wander")) ownerToggle("wander").click();
await waitFor(() => ownerRows("wander").length > 0, 5000);
out.wanderRows = ownerRows("wander").map((b) => b.textContent.trim());
if (ownerRows("wander")[0]) ownerRows("wander")[0].click();
await waitFor(() => document.querySelectorAll(".chat-message.app").length > 0 &&
  document.querySelectorAll(".chat-message.assistant").length > 0, 10000);
const asked = document.querySelector(".chat-message.app");
out.sessionAsked = asked ? asked.textContent.replace(/^\s*应用/, "").trim() : null;
const answered = [...document.querySelectorAll(".chat-message.assistant")];
out.sessionAnswers = answered.map((m) => m.textContent.trim());
await photo("wander-kept-nothing", ".chat-message.app");
out.step = "done";
return JSON.stringify(out);
