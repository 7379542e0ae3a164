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
// with: link_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 10000;
const ask = (channel, payload) => settle(bridge.invoke("ipc_invoke", { channel, payload }));
const rows = () => [...document.querySelectorAll(".manuscripts-list .manuscript-row")].map((r) => r.dataset.path || "");
const refusals = () => (document.querySelector("main").textContent.match(/已不是你信任时的那一个/g) || []).length;
const trustedRows = () => [...document.querySelectorAll(".trusted-links li")];
await waitFor(() => !!navLink("稿件"), 5000);
const views = !!navLink("稿件");
if (!views) return JSON.stringify({ bridge: true, views });
const out = { bridge: true, views, step: "listed" };
const steps = async () => {
  navLink("稿件").click();
  out.listedFirst = await waitFor(() => rows().includes("第一章"), 10000);
  await tellLinkTest("listed");
  out.step = "swap";
  out.swapped = await placedInSpace("link-swapped.txt");
  navLink("对话").click();
  await waitFor(() => !document.querySelector(".manuscripts-tree"), 10000);
  navLink("稿件").click();
  out.refused = await waitFor(() => refusals() > 0, 10000);
  // The offer told where the link leads now, with the list read as refused.
  const offer = () => document.querySelector(".manuscripts-tree .folder-link-offer");
  out.offerAfterSwap = await waitFor(() => !!offer() && !!button("信任这个链接", offer()), 10000);
  out.rowsAfterSwap = rows();
  out.refusalsAfterSwap = refusals();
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
