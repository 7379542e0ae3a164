// The page check `--self-test=brand-products-alike`: two products of one
// name, captured from different pages, in the 品牌 view's 商品 and 采集
// tabs. Prints what tells each row apart.
await waitFor(() => !!navLink("品牌"), 5000);
if (!navLink("品牌")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("品牌").click();
const out = { bridge: true, views: true, step: "products" };
const tab = (name) => [...document.querySelectorAll("main .brand-tabs button")].find((b) => b.textContent === name);
await waitFor(() => !!tab("商品"), 10000);
tab("商品").click();
await waitFor(() => document.querySelectorAll("main .brand-product-item").length === 2, 10000);
out.productRows = [...document.querySelectorAll("main .brand-products li[data-product-id]")].map((li) => ({
  name: text(".brand-product-name", li), told: text(".brand-product-told", li) }));
await photo("brand-products-alike", "main .brand-products");
out.step = "captures";
tab("采集").click();
await waitFor(() => document.querySelectorAll("main [data-captured-product]").length === 2, 10000);
out.captureRows = [...document.querySelectorAll("main [data-captured-product]")].map((article) => ({
  name: text("h3", article), told: text(".brand-product-told", article) }));
await photo("brand-captures-alike", "main [data-captured-product]");
out.step = "done";
return JSON.stringify(out);
