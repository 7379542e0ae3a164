// The page check `--self-test=member-skills-spaces`: a member's skill kept
// on through a new space, as a person would find it.

// Opens "智囊团" and makes a member from the template "content-editor";
// reads its skill's row in 技能; makes a new space with the sidebar's
// 新建 → 创建空间 (the app switches to it), switches back to 默认空间 and
// reads the row and the member's status again; the same through 品牌 →
// 初始化 → 确认并切换到新空间; then switches the skill off in 技能 and reads
// what the member says. Prints what each step showed.
// with: space_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 15000;
await waitFor(() => !!navLink("智囊团"), 5000);
const views = !!navLink("智囊团");
if (!views) return JSON.stringify({ bridge: true, views });
const out = { bridge: true, views };
navLink("智囊团").click();
const template = () => document.querySelector('[data-template="content-editor"]');
await waitFor(() => !!template(), 15000);
if (template()) await press("用此模板创建", template());
const active = () => document.querySelector(".advisor-row.active");
await waitFor(() => !!active() && /内容主编/.test(active().textContent), 15000);
const id = active() ? active().dataset.advisor : "";
await waitFor(() => /已就绪/.test(text(".advisor-skill-status") || ""), 15000);
out.statusBefore = text(".advisor-skill-status");

// One look at the member's row of 技能: its switch, its marks, its scope.
const memberRow = () => document.querySelector(`.skill-row[data-skill="member-${id}"]`);
const readRow = async () => {
  navLink("对话").click();
  await waitFor(() => !document.querySelector(".skill-row"), 5000);
  navLink("技能").click();
  await waitFor(() => !!memberRow(), 15000);
  const row = memberRow();
  if (!row) return null;
  return { name: text(".skill-name", row), switch: text(".skill-switch", row), newMark: !!row.querySelector(".skill-new") };
};
out.rowBefore = await readRow();

// 新建 → 创建空间 in the sidebar, then back to 默认空间 with the switcher.
followSpaceChanges();
await createSpaceNamed("第二空间", 1);
out.newSpaceEntered = !!switcher() && switcher().value !== "default";
// The new space's 技能 is read once, as a person looking around would
// (opened from another view, so that it reads its list again).
navLink("智囊团").click();
await waitFor(() => !document.querySelector(".skill-row"), 5000);
navLink("技能").click();
await waitFor(() => !!document.querySelector(".skill-row") && !memberRow(), 15000);
out.rowInNewSpace = !!memberRow();
await backToDefaultSpace(2);
out.backInDefault = !!switcher() && switcher().value === "default";
out.spaceError = text(".space-error");
out.rowAfter = await readRow();
await photo("skills-member-skill-kept", memberRow());
navLink("智囊团").click();
const row = () => document.querySelector(`.advisor-row[data-advisor="${id}"]`);
await waitFor(() => !!row(), 15000);
out.markAfter = row() ? text(".advisor-skill-mark", row()) : null;

// The same through 品牌 → 初始化 → 确认并切换到新空间, and back.
navLink("品牌").click();
const brandTab = (label) => [...document.querySelectorAll("main .brand-tabs button")].find((b) => b.textContent === label);
await waitFor(() => !!brandTab("初始化"), 10000);
brandTab("初始化").click();
await waitFor(() => !!field("草稿品牌名"), 5000);
type("草稿品牌名", "云朵茶铺");
await press("保存草稿");
await waitFor(() => !!button("确认并切换到新空间") && !button("确认并切换到新空间").disabled, 10000);
await press("确认并切换到新空间");
await waitFor(() => changed.length >= 3 && !!switcher() && switcher().value !== "default" && !switcher().disabled, 20000);
out.brandSpaceEntered = changed.length >= 3 && !!switcher() && switcher().value !== "default";
await backToDefaultSpace(4);
out.rowAfterBrand = await readRow();

// Switched off in 技能, the member no longer says its skill is ready.
navLink("技能").click();
await waitFor(() => !!memberRow(), 15000);
const box = memberRow() ? memberRow().querySelector(".skill-switch input") : null;
if (box) box.click();
await waitFor(() => !!memberRow() && text(".skill-switch", memberRow()) === "已关闭", 15000);
out.switchedOff = !!memberRow() && text(".skill-switch", memberRow()) === "已关闭";
navLink("智囊团").click();
await waitFor(() => !!row(), 15000);
if (row()) row().querySelector(".advisor-open").click();
await waitFor(() => !!document.querySelector(".advisor-skill-status") && !/已就绪/.test(text(".advisor-skill-status")), 15000);
out.statusWhenOff = text(".advisor-skill-status");
out.markWhenOff = row() ? text(".advisor-skill-mark", row()) : null;
await photo("advisors-member-skill-off", ".advisor-skill-status");
return JSON.stringify(out);
