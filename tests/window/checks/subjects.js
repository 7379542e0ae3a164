// The page checks `--self-test=subjects`, `--self-test=media` and
// `--self-test=covers`: the Subjects, Media and Cover views used as a person
// would. Each prints what its steps showed.

// Creates the categories 品牌 and 商品, a brand with a picture chosen as a
// file (the one the test left as "subject-logo.png" in the workspace) and a
// product bound to it; moving the brand into 商品 naming itself is
// refused; the product, then the brand are deleted after confirming.
// This check looks again every 25 ms.
pollMs = 25;
const items = () => [...document.querySelectorAll("main .subjects-list .subjects-item")];
const itemNamed = (name) => items().find((li) => li.querySelector(".subjects-name").textContent === name);
await waitFor(() => !!navLink("主体"), 5000);
if (!navLink("主体")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("主体").click();
await waitFor(() => !!document.querySelector("main .subjects"), 5000);
const out = { bridge: true, views: true, step: "categories" };
const steps = async () => {
  for (const name of ["品牌", "商品"]) {
    enter("新分类名称", name);
    await press("添加分类");
    await waitFor(() => [...document.querySelectorAll("main .subjects-category-name")].some((e) => e.textContent === name), 10000);
  }
  out.categories = [...document.querySelectorAll("main .subjects-category-name")].map((e) => e.textContent);

  out.step = "brand";
  enter("主体名称", "Acme");
  out.brandCategory = choose("主体分类", "品牌");
  // The picture the test left in the workspace, read through the asset scheme.
  const logo = await window.__zarvo.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://subject-logo.png" } }).catch(() => null);
  const logoPath = logo && typeof logo.absolutePath === "string" ? logo.absolutePath : "";
  const png = logoPath ? await fetch("zarvo-asset://asset/" + logoPath.split("/").filter((p) => p !== "").map(encodeURIComponent).join("/")).then((r) => r.blob()).catch(() => null) : null;
  out.logoRead = !!png && png.size > 0;
  const files = new DataTransfer();
  files.items.add(new File([png || new Blob()], "logo.png", { type: "image/png" }));
  const input = field("主体图片");
  input.files = files.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
  await waitFor(() => !!document.querySelector("main .subjects-form .subjects-image img"), 5000);
  await press("创建主体");
  out.brandListed = await waitFor(() => !!itemNamed("Acme"), 10000);
  out.brandPicture = await waitFor(() => {
    const img = itemNamed("Acme") && itemNamed("Acme").querySelector(".subjects-preview img");
    return !!img && img.complete && img.naturalWidth > 0;
  }, 10000);
  const brandImg = itemNamed("Acme") && itemNamed("Acme").querySelector(".subjects-preview img");
  await photo("subjects-form-after-create", "main .subjects-form");
  out.brandPictureUrl = brandImg ? brandImg.getAttribute("src").startsWith("zarvo-asset://asset/") : false;
  out.brandPictureWidth = brandImg ? brandImg.naturalWidth : 0;

  out.step = "product";
  enter("主体名称", "Cup");
  choose("主体分类", "商品");
  await waitFor(() => !!field("所属品牌"), 5000);
  out.brandChosen = choose("所属品牌", "Acme");
  enter("SKU", "大杯");
  await press("创建主体");
  out.productListed = await waitFor(() => !!itemNamed("Cup"), 10000);
  out.productBrand = itemNamed("Cup") ? (itemNamed("Cup").querySelector(".subjects-brand") || {}).textContent || null : null;

  out.step = "self-brand";
  button("编辑", itemNamed("Acme")).click();
  await waitFor(() => text("main .subjects-form h3") === "编辑主体", 5000);
  choose("主体分类", "商品");
  await waitFor(() => !!field("所属品牌"), 5000);
  out.selfChosen = choose("所属品牌", "Acme");
  await press("保存修改");
  await waitFor(() => !!document.querySelector("main .subjects-form .subjects-notice.error"), 10000);
  out.refusal = text("main .subjects-form .subjects-notice.error");
  await press("取消编辑");

  out.step = "delete";
  button("删除", itemNamed("Cup")).click();
  await waitFor(() => !!itemNamed("Cup").querySelector(".subjects-confirm"), 5000);
  out.question = (itemNamed("Cup").querySelector(".subjects-confirm") || {}).firstChild.textContent;
  await press("确定删除", itemNamed("Cup"));
  out.productDeleted = await waitFor(() => !itemNamed("Cup"), 10000);
  button("删除", itemNamed("Acme")).click();
  await waitFor(() => !!itemNamed("Acme").querySelector(".subjects-confirm"), 5000);
  await press("确定删除", itemNamed("Acme"));
  out.brandDeleted = await waitFor(() => !itemNamed("Acme"), 10000);
  out.deleteNotice = text("main .subjects-main .subjects-notice");
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
