// The 采集 tab over a home whose brand workspace holds one capture: the
// listing, its reviews a page at a time, the capture's time and its summary
// rendered without the program's markers; then says "captures-open" and
// waits for a capture the test sends through the daemon to show.
pollMs = 25;
const tell = (event) => settle(bridge.invoke("ipc_send", {
  channel: "debug:ui-log", payload: { scope: "brand-captures", event, payload: "" } }));
await waitFor(() => !!navLink("品牌"), 5000);
if (!navLink("品牌")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("品牌").click();
const out = { bridge: true, views: true, step: "captures" };
const steps = async () => {
  // The port the daemon is bound to, for the test's capture client.
  const boundPort = async () => {
    const pool = await settle(bridge.invoke("ipc_invoke", { channel: "background-workers:get-pool-state" }));
    const found = [...JSON.stringify(pool.ok ? pool.value : null).matchAll(/"port":([0-9]+)/g)].map((m) => Number(m[1])).find((n) => n > 0);
    return found || 0;
  };
  let port = 0;
  for (let i = 0; i < 100 && !port; ++i) {
    port = await boundPort();
    if (!port) await sleep(100);
  }
  await tell("port-" + port);
  await waitFor(() => !!document.querySelector("main .brand-tabs"), 10000);
  [...document.querySelectorAll("main .brand-tabs button")].find((b) => b.textContent === "采集").click();
  await waitFor(() => !!document.querySelector("main [data-listing]"), 10000);
  out.products = [...document.querySelectorAll("main [data-captured-product] h3")].map((e) => e.textContent);
  out.listing = text("main [data-listing] strong");
  out.firstPage = document.querySelectorAll("main [data-listing] [data-review]").length;
  out.firstReview = text("main [data-listing] [data-review]");
  out.pageLabel = text("main .brand-reviews .brand-row span");
  await press("下一页");
  await waitFor(() => text("main .brand-reviews .brand-row span") === "第 2 / 2 页", 5000);
  out.secondPage = document.querySelectorAll("main [data-listing] [data-review]").length;
  out.documentLine = text("main [data-capture-document] span");
  await press("查看抓取摘要");
  await waitFor(() => !!document.querySelector("main .brand-summary h1"), 10000);
  const summary = text("main .brand-summary") || "";
  out.summaryHeading = text("main .brand-summary h1");
  out.summaryShown = [...document.querySelectorAll("main .brand-summary h2")].some((h) => h.textContent === "规格与详情");
  out.summaryRaw = ["<!--", "generated:", "/.zarvo/", "summary.md"].filter((raw) => summary.includes(raw));
  out.summaryMillis = /时间[：:]\s*\d{12,}/.test(summary);
  out.snapshotLine = [...document.querySelectorAll("main .brand-summary p")].map((p) => p.textContent)
    .find((line) => line.startsWith("原始快照：")) ?? null;
  await photo("brand-capture-snapshot", [...document.querySelectorAll("main .brand-summary p")].find((p) => p.textContent.startsWith("原始快照：")));
  out.step = "live";
  await tell("captures-open");
  out.liveShown = await waitFor(() =>
    [...document.querySelectorAll("main [data-captured-product] h3")].some((e) => e.textContent === "后来的杯子"), 30000);
  out.productsAfter = [...document.querySelectorAll("main [data-captured-product] h3")].map((e) => e.textContent);
  out.step = "done";
};
await Promise.race([steps(), sleep(60000)]);
return JSON.stringify(out);
