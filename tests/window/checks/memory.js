// The page check `--self-test=memory`: the memory view used as a
// person would, with the store's model answering the maintenance pass.

// Opens "记忆", adds two memories through the form, searches one by a word
// (with its score and reasons), edits the other, deletes it after the
// confirmation (it moves to the archived list), shows one memory's history,
// runs the maintenance (busy while it runs, then its outcome) and rebuilds
// the index. Prints what each step showed.
// This check looks again every 25 ms.
pollMs = 25;
const buttons = (root) => [...(root || document).querySelectorAll("button")];
const items = () => [...document.querySelectorAll("main .memory-list .memory-item")];
const itemWith = (content) => items().find((li) => li.querySelector(".memory-content").textContent === content);
await waitFor(() => !!navLink("记忆"), 5000);
if (!navLink("记忆")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("记忆").click();
await waitFor(() => !!document.querySelector("main .memory"), 5000);
const out = { bridge: true, views: true, step: "start" };
// The whole check ends within 50 s, so a step that never finishes still
// reports how far the check came.
const steps = async () => {
  out.step = "add";
  // The empty form's type and scope read as the person's words.
  out.formType = field("类型") ? field("类型").value : null;
  out.formScope = field("范围") ? field("范围").value : null;
  await photo("memory-form-words", "main .memory-form");
  const add = async (content, tags) => {
    type("记忆内容", content);
    type("标签", tags);
    await press("添加");
    return waitFor(() => !!itemWith(content), 10000);
  };
  out.addedCamping = await add("我喜欢周末去露营", "户外, 周末");
  out.addedCoffee = await add("早上喝咖啡", "饮食");
  await waitFor(() => !!text("main .memory-form .memory-notice"), 5000);
  out.formNotice = text("main .memory-form .memory-notice");
  out.activeCount = items().length;
  out.storedKinds = items().map((li) => [li.querySelector(".memory-type").dataset.type, li.querySelector("[data-scope]").dataset.scope]);
  await photo("memory-kinds-scopes", "main .memory-list");

  out.step = "search";
  type("搜索记忆", "露营");
  await press("搜索");
  await waitFor(() => !!document.querySelector("main .memory-results .memory-item"), 10000);
  const hit = document.querySelector("main .memory-results .memory-item");
  out.searchHits = [...document.querySelectorAll("main .memory-results .memory-item .memory-content")].map((e) => e.textContent);
  out.searchScore = hit ? (hit.querySelector(".memory-score") || {}).textContent || null : null;
  out.searchReasons = hit ? (hit.querySelector(".memory-reasons") || {}).textContent || null : null;
  await press("清除");
  await waitFor(() => !document.querySelector("main .memory-results"), 5000);

  out.step = "edit";
  out.coffeeListed = await waitFor(() => !!itemWith("早上喝咖啡"), 10000);
  for (let tries = 0; tries < 3 && text("main .memory-form h3") !== "编辑记忆"; ++tries) {
    const coffee = itemWith("早上喝咖啡");
    if (coffee) button("编辑", coffee).click();
    await waitFor(() => text("main .memory-form h3") === "编辑记忆", 5000);
    out.editTries = tries + 1;
    out.editButtons = coffee ? buttons(coffee).map((b) => b.textContent) : null;
    out.forms = document.querySelectorAll("main .memory-form").length;
    out.resultsShown = !!document.querySelector("main .memory-results");
  }
  out.editing = text("main .memory-form h3");
  type("记忆内容", "早上喝黑咖啡");
  await press("保存修改");
  out.edited = await waitFor(() => !!itemWith("早上喝黑咖啡"), 10000);

  out.step = "delete";
  const edited = itemWith("早上喝黑咖啡");
  if (edited) button("删除", edited).click();
  await waitFor(() => !!document.querySelector("main .memory-confirm"), 5000);
  out.confirmText = text("main .memory-confirm");
  out.deletedBeforeConfirm = !itemWith("早上喝黑咖啡");
  await press("确定删除", document.querySelector("main .memory-confirm"));
  out.deleted = await waitFor(() => !itemWith("早上喝黑咖啡") && items().length === 1, 10000);
  const archivedTab = buttons(document.querySelector("main .memory-tabs")).find((b) => b.textContent.startsWith("已归档"));
  out.archivedTab = archivedTab ? archivedTab.textContent : null;
  if (archivedTab) archivedTab.click();
  await waitFor(() => !!itemWith("早上喝黑咖啡"), 5000);
  const archivedItem = itemWith("早上喝黑咖啡");
  out.archivedReason = archivedItem ? archivedItem.querySelector(".memory-meta").textContent : null;
  if (archivedItem) button("历史", archivedItem).click();
  await waitFor(() => text("main .memory-history h3") === "变更历史（单条记忆）", 5000);
  await waitFor(() => document.querySelectorAll("main .memory-history-entry").length >= 3, 5000);
  out.history = [...document.querySelectorAll("main .memory-history-action")].map((e) => e.textContent);

  out.step = "maintenance";
  out.summaryBefore = text("main .memory-summary");
  await press("立即整理");
  out.busyLabel = await waitFor(() => !!button("整理中…") && button("整理中…").disabled, 5000);
  out.idleAgain = await waitFor(() => !!button("立即整理"), 20000);
  out.maintenanceNotice = text("main .memory-maintenance .memory-notice");
  out.summary = text("main .memory-summary");
  out.pending = text("main .memory-pending");

  out.step = "index";
  await press("重建索引");
  await waitFor(() => text("main .memory-index .memory-notice") === "索引已重建", 10000);
  out.indexNotice = text("main .memory-index .memory-notice");
  out.indexState = text("main .memory-index-state");
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
