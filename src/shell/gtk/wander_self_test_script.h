// The page check of `zarvo --self-test=wander`: the Wander view used as a
// person would, against the scripted provider the test's store names.
#pragma once

namespace zarvo {

// Opens "漫步"; draws three cards at random and reads their readiness
// badges; starts a run, follows its steps to the saved result and reads the
// idea's title and the history. Prints what each step showed.
inline constexpr const char* kWanderSelfTestScript = R"JS(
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
out.title = text(".wander-idea-title");
out.readerShown = !!document.querySelector(".wander-frame dd") && text(".wander-frame dd");
await waitFor(() => document.querySelectorAll(".wander-history li").length === 1, 15000);
out.history = document.querySelectorAll(".wander-history li").length;
out.error = text(".wander-error");
return JSON.stringify(out);
)JS";

}  // namespace zarvo
