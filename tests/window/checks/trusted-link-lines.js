// The page check `--self-test=trusted-link-lines`: "manuscripts" is the
// person's link, trusted before the start, and the settings keep another
// trusted link whose workspace folder was moved since (the test prepares
// both).

// Opens "稿件" and reads the list; tells the test ("debug:ui-log" scope
// "link-check" event "listed"), which puts another folder at the target's
// place and leaves "link-swapped.txt" in the space; opens "稿件" again and
// reads the list and how often the refusal stands; opens "设置" and reads
// the two trusted links' rows; presses 信任这个链接 in the changed one's row,
// then opens "稿件" again and reads the list and the refusal's count.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 10000;
const ask = (channel, payload) => settle(bridge.invoke("ipc_invoke", { channel, payload }));
const tell = (event) => settle(bridge.invoke("ipc_send", {
  channel: "debug:ui-log", payload: { scope: "link-check", event, payload: "" } }));
const rows = () => [...document.querySelectorAll(".manuscripts-list .manuscript-row")].map((r) => r.dataset.path || "");
const refusals = () => (document.querySelector("main").textContent.match(/已不是你信任时的那一个/g) || []).length;
const trustedRows = () => [...document.querySelectorAll(".trusted-links li")];
const placed = async (name) => {
  for (let i = 0; i < 600; ++i) {
    const file = await ask("file:preview-resolve", { source: `workspace://${name}` });
    if (file.ok && !!file.value && typeof file.value.previewText === "string") return true;
    await sleep(100);
  }
  return false;
};
await waitFor(() => !!navLink("稿件"), 5000);
const views = !!navLink("稿件");
if (!views) return JSON.stringify({ bridge: true, views });
const out = { bridge: true, views, step: "listed" };
const steps = async () => {
  navLink("稿件").click();
  out.listedFirst = await waitFor(() => rows().includes("第一章"), 10000);
  await tell("listed");
  out.step = "swap";
  out.swapped = await placed("link-swapped.txt");
  navLink("对话").click();
  await sleep(300);
  navLink("稿件").click();
  out.refused = await waitFor(() => refusals() > 0, 10000);
  await settle(sleep(500));
  out.rowsAfterSwap = rows();
  out.refusalsAfterSwap = refusals();
  out.offerAfterSwap = !!document.querySelector(".manuscripts-tree .folder-link-offer");
  out.step = "settings";
  navLink("设置").click();
  out.settingsListed = await waitFor(() => trustedRows().length === 2 &&
    trustedRows().some((r) => !!button("信任这个链接", r)), 10000);
  out.settingsRows = trustedRows().map((r) => r.textContent);
  await photo("settings-trusted-links-changed", ".trusted-links");
  const changed = trustedRows().find((r) => !!button("信任这个链接", r));
  if (!changed) return;
  await press("信任这个链接", changed);
  out.holdsAgain = await waitFor(() => trustedRows().some((r) => r.textContent.includes("正在跟随")), 10000);
  out.step = "again";
  navLink("稿件").click();
  out.listedAgain = await waitFor(() => rows().includes("第二篇"), 10000);
  out.rowsAgain = rows();
  out.refusalsAgain = refusals();
  out.step = "done";
};
await Promise.race([steps(), sleep(80000)]);
return JSON.stringify(out);
