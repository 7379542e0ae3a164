// The page check `--self-test=wander`: the Wander view used as a
// person would, against the scripted provider the test's store names.

// Opens "漫步"; draws three cards at random and reads their readiness
// badges; starts a run, follows its steps to the saved result and reads the
// idea's title and the history; then reads 对话's list, where the run's
// session and an earlier brand analysis's stand in their own groups, apart
// from the person's chats, and opens the run's session, which shows the
// brainstorm asked for. Prints what each step showed.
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
out.cards = cards().length;
out.badges = cards().map((c) => text(".wander-badge", c));
await press("开始漫步");
const steps = () => [...document.querySelectorAll(".wander-step")];
await waitFor(() => steps().some((s) => s.dataset.phase === "complete") && !!document.querySelector(".wander-idea-title"), 30000);
out.steps = steps().map((s) => text("strong", s));
out.stepDetails = steps().map((s) => text(".wander-step-detail", s));
out.title = text(".wander-idea-title");
out.readerShown = !!document.querySelector(".wander-frame dd") && text(".wander-frame dd");
out.connections = text(".wander-connections");
out.cardTitles = [...document.querySelectorAll(".wander-card-title")].map((e) => e.textContent);
await waitFor(() => document.querySelectorAll(".wander-history li").length === 1, 15000);
out.history = document.querySelectorAll(".wander-history li").length;
out.historyTime = text(".wander-history li .muted");
await photo("wander-history-time", ".wander-history");
out.error = text(".wander-error");
navLink("对话").click();
const ownerToggle = (owner) => document.querySelector(`.chat-owner-group[data-owner="${owner}"] .chat-owner-toggle`);
const ownerRows = (owner) => [...document.querySelectorAll(`.chat-owner-group[data-owner="${owner}"] .chat-session-open`)]
  .map((b) => b.textContent.trim());
const personRows = () => [...document.querySelectorAll(".chat-session-list > li .chat-session-open")]
  .map((b) => b.textContent.trim());
await waitFor(() => personRows().length > 0 && !!ownerToggle("wander") && !!ownerToggle("brand"), 10000);
out.personRows = personRows();
for (const owner of ["wander", "brand"]) if (ownerToggle(owner)) ownerToggle(owner).click();
await waitFor(() => ownerRows("wander").length > 0 && ownerRows("brand").length > 0, 5000);
out.wanderRows = ownerRows("wander");
out.brandRows = ownerRows("brand");
// The run's session opened: it shows the brainstorm asked for, not the prompt.
const wanderRow = document.querySelector('.chat-owner-group[data-owner="wander"] .chat-session-open');
if (wanderRow) wanderRow.click();
// The request is drawn as the app's, with its mark.
await waitFor(() => document.querySelectorAll(".chat-message.app").length > 0, 10000);
const asked = document.querySelector(".chat-message.app");
out.sessionAskedBy = asked ? text(".chat-message-who", asked) : null;
out.sessionAsked = asked ? asked.textContent.replace(/^\s*应用/, "").trim() : null;
return JSON.stringify(out);
