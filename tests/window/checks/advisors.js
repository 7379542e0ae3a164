// The page check `--self-test=advisors`: the Advisors view used as a
// person would. The test names the folder to import in the workspace file
// "advisor-test.json" ({"folder"}).

// Opens "智囊团"; makes a member from the template "content-editor"; imports
// the folder into its knowledge (the window's own call, as the view's import
// button makes it after the folder picker, which a script cannot answer);
// waits for the files to show; distils again, reads the candidate and its
// diff, publishes it, and evaluates the member skill; then makes a second
// space in the sidebar (the app switches to it), switches back and opens
// 智囊团 again. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 15000;
await waitFor(() => !!navLink("智囊团"), 5000);
const views = !!navLink("智囊团");
if (!views) return JSON.stringify({ bridge: true, views });
const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://advisor-test.json" } }));
const paths = file.ok && file.value && typeof file.value.previewText === "string" ? JSON.parse(file.value.previewText) : {};
navLink("智囊团").click();
await waitFor(() => !!document.querySelector(".advisors-view"), 5000);
const out = { bridge: true, views, pathsRead: typeof paths.folder === "string" };
const template = () => document.querySelector('[data-template="content-editor"]');
await waitFor(() => !!template(), 15000);
out.templateShown = !!template();
const reviewer = document.querySelector('[data-template="product-reviewer"]');
out.reviewerTemplate = reviewer ? `${text(".advisor-name", reviewer)}${text(".advisor-name + .muted", reviewer) || ""}` : null;
if (template()) await press("用此模板创建", template());
const active = () => document.querySelector(".advisor-row.active");
await waitFor(() => !!active() && /内容主编/.test(active().textContent), 15000);
out.created = active() ? active().querySelector(".advisor-name").textContent : null;
const id = active() ? active().dataset.advisor : "";
out.avatarShown = active() ? text(".advisor-avatar", active()) : null;
await waitFor(() => !!text(".advisors-notice-main"));
out.createdNotice = text(".advisors-notice-main");
out.avatarKept = active() && active().querySelector(".advisor-avatar") ? active().querySelector(".advisor-avatar").title : null;
// The editor: the avatar field draws the emoji's stand-in as the row does,
// and the system prompt box spans the editor.
const editor = () => document.querySelector(".advisor-editor");
await waitFor(() => !!editor(), 5000);
const avatarField = editor() ? editor().querySelector(".advisor-avatar-field") : null;
out.avatarFieldShown = avatarField ? text(".advisor-avatar", avatarField) : null;
out.avatarFieldInput = avatarField ? avatarField.querySelector("input").value : null;
const promptBox = editor() ? editor().querySelector("textarea") : null;
out.promptShare = promptBox && editor().clientWidth > 0 ? promptBox.offsetWidth / editor().clientWidth : null;
await waitFor(() => /已就绪/.test(text(".advisor-skill-status") || ""), 15000);
out.statusAfterCreate = text(".advisor-skill-status");
const imported = await settle(bridge.invoke("ipc_invoke", { channel: "advisors:upload-knowledge", payload: { advisorId: id, filePaths: [paths.folder || ""] } }));
out.importOk = imported.ok;
const files = () => [...document.querySelectorAll(".advisor-files li")].map((li) => li.dataset.file);
await waitFor(() => files().length === 2, 15000);
out.files = files();
out.knowledgeHeading = text(".advisor-knowledge h3");
await press("更新成员技能");
await waitFor(() => !!document.querySelector(".advisor-candidate-version"), 15000);
out.candidate = document.querySelector(".advisor-candidate-version").dataset.version;
out.candidateShown = text(".advisor-candidate-version");
out.diffShown = !!document.querySelector(".advisor-candidate .muted");
out.diffLines = [...document.querySelectorAll(".advisor-diff li")].map((li) => li.textContent);
out.skillNotice = text(".advisors-notice-skill");
await photo("advisors-skill-notice", ".advisors-notice-skill");
await press("发布候选");
const published = () => document.querySelector(".advisor-skill-version");
await waitFor(() => !document.querySelector(".advisor-candidate-version") && !!published() && published().dataset.version === out.candidate, 15000);
out.published = published() ? published().dataset.version : null;
await press("评估");
await waitFor(() => !!document.querySelector(".advisor-score-value"), 15000);
out.score = text(".advisor-score-value");
// 技能 lists the member's skill by the member's name, not by its stored id.
navLink("技能").click();
const memberRow = () => document.querySelector(`.skill-row[data-skill="member-${id}"]`);
await waitFor(() => !!memberRow(), 15000);
out.memberSkillName = memberRow() ? text(".skill-name", memberRow()) : null;
await photo("skills-member-skill", memberRow());

// A round trip through a new space: what was said of the member made here
// is not said again.
const switcher = () => document.querySelector(".space-switcher");
const spaceSelect = () => switcher() && switcher().querySelector("select");
await press("新建", switcher());
await waitFor(() => !!switcher().querySelector('[aria-label="空间名称"]'));
const nameBox = switcher().querySelector('[aria-label="空间名称"]');
if (nameBox) {
  nameBox.value = "第二空间";
  nameBox.dispatchEvent(new Event("input", { bubbles: true }));
}
await press("创建空间", switcher());
out.switchedAway = await waitFor(() => !!spaceSelect() && spaceSelect().value !== "default" && !spaceSelect().disabled);
if (spaceSelect()) {
  spaceSelect().value = "default";
  spaceSelect().dispatchEvent(new Event("change", { bubbles: true }));
}
out.switchedBack = await waitFor(() => !!spaceSelect() && spaceSelect().value === "default" && !spaceSelect().disabled);
navLink("智囊团").click();
await waitFor(() => !!document.querySelector(".advisor-row"));
await waitFor(() => !!document.querySelector(".advisor-row.active"));
out.membersAfterRoundTrip = document.querySelectorAll(".advisor-row").length;
out.mainNoticeAfterRoundTrip = text(".advisors-notice-main");
return JSON.stringify(out);
