// The page check `--self-test=torvane`: the Torvane view used as a
// person would, against the store's model.

// The onboarding shows as not done; the ten-step form is filled (a slider
// moved on the first step, the other steps taken as they are) and saved at
// each step; 生成档案 shows the style summary the synthesis answered and the
// onboarding as done; Soul.md is edited, saved and shown again as stored; the
// 运行 tab shows the runner's status and an orchestration preview of a goal.
// Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("Torvane"));
const views = !!navLink("Torvane");
const torvane = {};
if (views) {
  navLink("Torvane").click();
  await waitFor(() => !!document.querySelector(".torvane-status") && !!document.querySelector('[data-doc="Soul.md"]'));
  torvane.statusBefore = text(".torvane-status");
  await waitFor(() => !!text('[data-doc="BrandProfile.md"] .torvane-doc-text'), 5000);
  torvane.brandProfileBefore = text('[data-doc="BrandProfile.md"] .torvane-doc-text');
  torvane.identityShown = text('[data-doc="identity.md"] .torvane-doc-text');
  torvane.agentShown = text('[data-doc="Agent.md"] .torvane-doc-text');
  const slider = field("经营重心");
  if (slider) {
    slider.value = "80";
    slider.dispatchEvent(new Event("input", { bubbles: true }));
  }
  torvane.steps = [];
  for (let i = 0; i < 9; i++) {
    torvane.steps.push(text(".torvane-step-title"));
    const before = text(".torvane-form h3");
    await press("下一步");
    await waitFor(() => text(".torvane-form h3") !== before);
  }
  torvane.lastStep = text(".torvane-form h3");
  await press("生成档案");
  await waitFor(() => !!document.querySelector(".torvane-summary"), 60000);
  torvane.headline = text(".torvane-summary h4");
  torvane.chips = [...document.querySelectorAll(".torvane-chip")].map((c) => c.textContent);
  await waitFor(() => text(".torvane-status") === "首次设定已完成");
  torvane.statusAfter = text(".torvane-status");
  torvane.onboardingInput = !!field("回答");
  torvane.onboardingNote = text(".torvane-chat-done");
  torvane.soulAfterSynthesis = text('[data-doc="Soul.md"] .torvane-doc-text');
  const soul = document.querySelector('[data-doc="Soul.md"]');
  await press("编辑", soul);
  await waitFor(() => !!field("Soul.md"));
  type("Soul.md", "窗口里改过的协作方式");
  await press("保存", document.querySelector('[data-doc="Soul.md"]'));
  await waitFor(() => (text('[data-doc="Soul.md"] .torvane-doc-text') || "").includes("窗口里改过"));
  torvane.soulEdited = text('[data-doc="Soul.md"] .torvane-doc-text');
  torvane.docsNotice = text(".torvane-docs .torvane-notice");
  await press("运行", document.querySelector(".torvane-tabs"));
  await waitFor(() => !!field("创作目标"));
  torvane.runner = text(".torvane-facts dd");
  type("创作目标", "小红书图文，介绍手冲咖啡");
  await press("预览");
  await waitFor(() => document.querySelectorAll(".torvane-plan li").length > 0);
  torvane.planSteps = [...document.querySelectorAll(".torvane-plan li")].map((li) => li.dataset.step);
}
return JSON.stringify({ bridge: true, views, torvane });
