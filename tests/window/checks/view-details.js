// The page check `--self-test=view-details`: small things a person
// meets in several views, used as a person would. The test registers a
// document source named as the folder dialog names one ("brand-docs · default").

// 技能: an empty list says so, and a marketplace that cannot be reached says
// why until the view is left. 设置: the access token's 重新生成 asks first and
// changes the token only once confirmed. The space switcher: Escape leaves
// the rename form and keeps the name. 知识库 › 文档源: the source's card names
// the space by its name. 对话: the microphone and a sent picture's mark are
// drawn without an emoji font, and the turn that fails (no model to reach)
// says so in Chinese with its detail folded and a retry. Prints what each
// step showed.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("技能"), 5000);
const views = !!navLink("技能");
const out = { bridge: true, views };
if (!views) return JSON.stringify(out);

// 技能.
navLink("技能").click();
await waitFor(() => !!document.querySelector(".skills-view"), 5000);
await waitFor(() => !!document.querySelector(".skills-empty, .skill-row"), 10000);
out.skillsEmpty = text(".skills-empty");
out.skillRows = document.querySelectorAll(".skill-row").length;
const marketError = () => text(".skills-market-notice.error") || text(".skills-notice.error");
type("市场地址", "http://127.0.0.1:9/registry.json");
await sleep(100);
await press("加载市场");
await waitFor(() => !!marketError(), 15000);
out.marketError = marketError();
navLink("对话").click();
await sleep(300);
navLink("技能").click();
await waitFor(() => !!document.querySelector(".skills-view"), 5000);
await sleep(300);
out.marketErrorAfterReturn = marketError();

// 设置: the access token.
const tokenOf = async () => {
  const answer = await settle(bridge.invoke("ipc_invoke", { channel: "assistant:daemon-get-token" }));
  return answer.ok && answer.value ? answer.value.token : null;
};
const settingsLink = [...document.querySelectorAll("nav button")].find((b) => b.textContent === "设置");
if (settingsLink) {
  settingsLink.click();
  const section = () => document.querySelector("main .daemon");
  const confirmBox = () => document.querySelector("main .daemon-token-confirm");
  await waitFor(() => !!(section() && button("重新生成", section())), 5000);
  const before = await tokenOf();
  out.tokenRead = typeof before === "string" && before.length > 0;
  if (section() && button("重新生成", section())) button("重新生成", section()).click();
  await waitFor(() => !!confirmBox(), 3000);
  out.tokenConfirm = text("p", confirmBox());
  await sleep(300);
  out.tokenKeptUntilConfirmed = (await tokenOf()) === before;
  if (confirmBox() && button("取消", confirmBox())) button("取消", confirmBox()).click();
  await sleep(100);
  out.tokenConfirmGone = !confirmBox();
  out.tokenKeptAfterCancel = (await tokenOf()) === before;
  if (section() && button("重新生成", section())) button("重新生成", section()).click();
  await waitFor(() => !!confirmBox(), 3000);
  if (confirmBox() && button("确认重新生成", confirmBox())) button("确认重新生成", confirmBox()).click();
  await waitFor(() => (section().querySelector(".daemon-notice") || {}).textContent === "已生成新的访问令牌，旧令牌立即失效", 5000);
  const after = await tokenOf();
  out.tokenRotated = typeof after === "string" && after.length > 0 && after !== before;
}

// The space switcher: Escape in the rename form.
const switcher = () => document.querySelector(".space-switcher");
const spaceShown = () => {
  const select = switcher() ? switcher().querySelector("select") : null;
  return select && select.selectedOptions[0] ? select.selectedOptions[0].textContent : null;
};
out.spaceBefore = spaceShown();
if (switcher() && button("重命名", switcher())) button("重命名", switcher()).click();
await waitFor(() => !!(switcher() && switcher().querySelector(".space-form input")), 3000);
const renameBox = switcher() ? switcher().querySelector(".space-form input") : null;
out.renameFormOpened = !!renameBox;
if (renameBox) {
  renameBox.value = "不要保存的名字";
  renameBox.dispatchEvent(new Event("input", { bubbles: true }));
  await sleep(100);
  renameBox.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
}
await sleep(300);
out.renameFormGone = !(switcher() && switcher().querySelector(".space-form"));
const listed = await settle(bridge.invoke("ipc_invoke", { channel: "spaces:list" }));
out.storedSpaceNames = listed.ok && listed.value && Array.isArray(listed.value.spaces)
  ? listed.value.spaces.map((space) => space.name) : null;
out.spaceAfter = spaceShown();

// 知识库 › 文档源: the registered source's card.
navLink("知识库").click();
await waitFor(() => !!document.querySelector(".knowledge-tabs"), 5000);
const sourcesTab = [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === "文档源");
if (sourcesTab) sourcesTab.click();
const card = () => document.querySelector('.knowledge-source[data-source-id="brand-docs"]');
await waitFor(() => !!card(), 10000);
out.sourceCardName = card() ? text(".knowledge-note-title", card()) : null;

// 对话: the microphone, and a picture pasted into the draft and sent.
navLink("对话").click();
await waitFor(() => !!document.querySelector(".chat-mic"), 5000);
const mic = document.querySelector(".chat-mic");
out.micDrawn = !!(mic && mic.querySelector("svg"));
out.micText = mic ? mic.textContent : null;
const area = document.querySelector(".chat-composer textarea");
if (area) {
  const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
  const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
  const data = new DataTransfer();
  data.items.add(new File([bytes], "dot.png", { type: "image/png" }));
  area.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  await waitFor(() => !!document.querySelector(".chat-chip"), 10000);
  out.chip = text(".chat-chip-name");
  area.value = "看这张图";
  area.dispatchEvent(new Event("input", { bubbles: true }));
  await sleep(100);
  await press("发送", document.querySelector(".chat-composer"));
  const files = () => document.querySelector(".chat-message.user .chat-message-files");
  await waitFor(() => !!files(), 5000);
  out.attachmentDrawn = !!(files() && files().querySelector("svg"));
  out.attachmentText = files() ? files().textContent : null;

  // The turn fails (this home reaches no model): its description in the
  // person's words once, the detail behind a disclosure, and a retry that
  // asks again in the failed turn's place.
  const errors = () => [...document.querySelectorAll(".chat-error")];
  await waitFor(() => errors().length > 0, 15000);
  const failure = errors()[0];
  out.failureMessage = failure ? text(".chat-error-message", failure) : null;
  out.failureDetailHidden = failure ? !!failure.querySelector("details.chat-error-detail:not([open]) pre") : null;
  out.failureDetailShownOutside = failure ? [...failure.children].some((c) => c.tagName !== "DETAILS" && /[A-Za-z]{6,}/.test(c.textContent)) : null;
  const retry = failure ? button("重试", failure) : null;
  out.failureRetry = !!retry;
  if (retry) {
    retry.click();
    // The retry takes the failed turn's place: its own failure replaces the first.
    await waitFor(() => errors().length > 0 && !errors().includes(failure), 15000);
    out.failuresAfterRetry = errors().length;
    out.retryButtons = document.querySelectorAll(".chat-error .chat-retry").length;
    out.userMessagesAfterRetry = [...document.querySelectorAll(".chat-message.user")].map((m) => m.firstChild ? m.firstChild.textContent : "");
  }
}

// The logs view: the status as named lines, log lines by the local clock,
// an exported bundle said as a sentence.
navLink("日志").click();
await waitFor(() => !!document.querySelector("main .logs-status dt"), 10000);
out.logStatusNames = [...document.querySelectorAll("main .logs-status dt")].map((dt) => dt.textContent);
out.logStatusRaw = [...document.querySelectorAll("main section.probe")].slice(0, 1).some((s) => s.textContent.includes("{"));
await waitFor(() => { const pre = document.querySelector("main section.probe pre"); return !!pre && pre.textContent !== "…"; }, 10000);
const recentText = (document.querySelector("main section.probe pre") || {}).textContent || "";
out.logLineStartsWithMillis = recentText.split("\n").some((line) => /^\d{13} \|/.test(line));
await press("导出诊断包");
await waitFor(() => (text("main .logs-result") || "").startsWith("已导出"), 15000);
out.exportResult = text("main .logs-result");
return JSON.stringify(out);
