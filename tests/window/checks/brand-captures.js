// The 采集 tab over a home whose brand workspace holds one capture: the
// listing, its reviews a page at a time, and the capture's summary.md.
pollMs = 25;
await waitFor(() => !!navLink("品牌"), 5000);
if (!navLink("品牌")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("品牌").click();
const out = { bridge: true, views: true, step: "captures" };
const steps = async () => {
  await waitFor(() => !!document.querySelector("main .brand-tabs"), 10000);
  [...document.querySelectorAll("main .brand-tabs button")].find((b) => b.textContent === "采集").click();
  await waitFor(() => !!document.querySelector("main [data-listing]"), 10000);
  out.products = [...document.querySelectorAll("main [data-captured-product] h3")].map((e) => e.textContent);
  out.listing = text("main [data-listing] strong");
  out.firstPage = document.querySelectorAll("main [data-listing] [data-review]").length;
  out.pageLabel = text("main .brand-reviews .brand-row span");
  await press("下一页");
  await waitFor(() => text("main .brand-reviews .brand-row span") === "第 2 / 2 页", 5000);
  out.secondPage = document.querySelectorAll("main [data-listing] [data-review]").length;
  await press("查看 summary.md");
  await waitFor(() => (text("main .file-panel") || "").includes("商品抓取摘要"), 10000);
  out.summaryShown = (text("main .file-panel") || "").includes("## 规格与详情");
  out.step = "done";
};
await Promise.race([steps(), sleep(40000)]);
return JSON.stringify(out);
