// The page check `--self-test=brand-workspace`: the 品牌 view used
// as a person would. A blank brand name is refused with its text; the brand
// is named; a product with a picture chosen as a file and a SKU with its
// option path and price is saved and shown; a product without a name is
// refused and its form keeps what was typed; a draft's form starts from it,
// the draft is analysed, its streamed reply shown whole, and confirmed once;
// a creator's drawn sheet shows in the form.
pollMs = 25;
await waitFor(() => !!navLink("品牌"), 5000);
if (!navLink("品牌")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("品牌").click();
const out = { bridge: true, views: true, step: "brand" };
const tab = (name) => [...document.querySelectorAll("main .brand-tabs button")].find((b) => b.textContent === name);
const notice = (section) => text(`main .brand-notice[data-section="${section}"]`);
const steps = async () => {
  await waitFor(() => !!document.querySelector("main .brand-status"), 10000);
  out.statusBefore = document.querySelector("main .brand-status").dataset.status;
  type("品牌名称", "   ");
  await press("保存品牌");
  await waitFor(() => !!document.querySelector('main .brand-notice.error[data-section="brand"]'), 10000);
  out.brandRefusal = notice("brand");
  type("品牌名称", "Acme 杯具");
  type("品牌描述", "好用的杯子");
  await press("保存品牌");
  await waitFor(() => notice("brand") === "品牌已保存", 10000);
  out.brandNotice = notice("brand");
  await waitFor(() => document.querySelector("main .brand-status").dataset.status === "brand_ready", 10000);
  out.statusAfter = document.querySelector("main .brand-status").dataset.status;

  out.step = "product";
  tab("商品").click();
  await waitFor(() => !!field("商品名称"), 5000);
  type("商品名称", "保温杯");
  type("商品描述", "316 不锈钢");
  const canvas = document.createElement("canvas");
  canvas.width = 8; canvas.height = 6;
  canvas.getContext("2d").fillRect(0, 0, 8, 6);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
  const files = new DataTransfer();
  files.items.add(new File([blob], "cup.png", { type: "image/png" }));
  const input = field("商品图片");
  input.files = files.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
  await waitFor(() => !!document.querySelector("main .brand-editor .brand-thumb img"), 5000);
  await press("添加 SKU");
  await waitFor(() => !!field("SKU 名称"), 5000);
  // The row's 删除 stays on one line, as tall as 添加 SKU.
  const skuDelete = button("删除", document.querySelector("main .brand-skus"));
  out.skuDeleteHeights = [skuDelete ? Math.round(skuDelete.getBoundingClientRect().height) : null,
    Math.round(button("添加 SKU").getBoundingClientRect().height)];
  type("SKU 名称", "红色大号");
  type("选项路径", "红色 / 大号");
  type("价格", "¥99.00");
  type("币种", "CNY");
  await press("保存商品");
  await waitFor(() => notice("product") === "商品已保存", 10000);
  out.productNotice = notice("product");
  const listed = () => [...document.querySelectorAll("main .brand-list li[data-product-id]")];
  await waitFor(() => listed().length === 1, 10000);
  out.productListed = listed().map((li) => li.querySelector(".brand-product-name").textContent);
  out.skuShown = text("main .brand-sku-summary li");
  out.thumbLoaded = await waitFor(() => {
    const img = listed()[0] && listed()[0].querySelector(".brand-thumb img");
    return !!img && img.complete && img.naturalWidth > 0;
  }, 10000);
  const thumb = listed()[0] && listed()[0].querySelector(".brand-thumb img");
  out.thumbUrl = thumb ? thumb.getAttribute("src").startsWith("zarvo-asset://asset/") : false;

  out.step = "refusal";
  await press("新建商品");
  await waitFor(() => !!document.querySelector('main form[data-product-form="new"]'), 5000);
  type("商品描述", "没有名字的商品");
  await press("保存商品");
  await waitFor(() => !!document.querySelector('main .brand-notice.error[data-section="product"]'), 10000);
  out.productRefusal = notice("product");
  out.kept = field("商品描述").value;

  out.step = "draft";
  tab("初始化").click();
  await waitFor(() => !!field("草稿品牌名"), 5000);
  type("草稿品牌名", "云朵茶铺");
  type("草稿店铺", "云朵旗舰店");
  const shotFiles = new DataTransfer();
  shotFiles.items.add(new File([blob], "shop.png", { type: "image/png" }));
  const shotInput = field("店铺截图");
  shotInput.files = shotFiles.files;
  shotInput.dispatchEvent(new Event("change", { bubbles: true }));
  await waitFor(() => !!document.querySelector('main img[alt="店铺截图"]'), 5000);
  await press("保存草稿");
  await waitFor(() => notice("draft") === "草稿已保存", 10000);
  out.draftNotice = notice("draft");
  out.draftStatus = (document.querySelector("main [data-draft-status]") || { dataset: {} }).dataset.draftStatus || null;
  // Back on the tab the form starts from the draft; changing only the shop
  // keeps the brand's name and the storefront.
  tab("商品").click();
  await waitFor(() => !field("草稿品牌名"), 5000);
  tab("初始化").click();
  await waitFor(() => !!field("草稿品牌名") && field("草稿品牌名").value !== "", 5000);
  out.formStart = [field("草稿品牌名").value, field("草稿店铺").value];
  type("草稿店铺", "云朵二店");
  await press("保存草稿");
  await waitFor(() => (text("main [data-draft-status] p") || "").includes("云朵二店"), 10000);
  out.resaved = [text("main [data-draft-status] h3"), text("main [data-draft-status] p")];
  out.resavedShot = !!document.querySelector('main img[alt="草稿店铺截图"]');
  out.confirmHint = text("main [data-confirm-hint]");
  await press("分析");
  // The task is seen running while the model's reply streams in.
  out.sawRunning = await waitFor(() => {
    const run = document.querySelector("main [data-task-status]");
    return !!run && run.dataset.taskStatus === "running";
  }, 15000);
  out.sawStream = await waitFor(() => !!document.querySelector("main .brand-stream"), 15000);
  out.streamStart = (text("main .brand-stream") || "").slice(0, 13);
  await waitFor(() => notice("draft") === "分析完成", 20000);
  out.analysisNotice = notice("draft");
  out.streamShown = text("main .brand-stream");
  out.taskLine = (text("main [data-task-line]") || "").replace(/\s+/g, " ").trim();
  const streamBox = document.querySelector("main .brand-stream-box");
  out.streamBehindDisclosure = !!streamBox && !streamBox.open;
  out.analysedStatus = (document.querySelector("main [data-draft-status]") || { dataset: {} }).dataset.draftStatus || null;
  out.analysedBrand = (document.querySelector("main [data-analysis-brand]") || { dataset: {} }).dataset.analysisBrand || null;
  out.profileHeading = text("main .brand-profile h1");

  // The analysis in 任务与运行: named by its purpose, and the app's own
  // prompt never shown as what the person said.
  out.step = "analysis-run";
  navLink("任务与运行").click();
  const brandRun = () => [...document.querySelectorAll("main .runs-item")]
    .find((row) => (text(".runs-source", row) || "").startsWith("品牌初始化分析"));
  await waitFor(() => !!brandRun(), 10000);
  out.runRow = brandRun() ? [text(".runs-source", brandRun()), text(".runs-input", brandRun())] : null;
  if (brandRun()) brandRun().click();
  await waitFor(() => document.querySelectorAll("main .runs-detail .runs-turn li").length > 0, 10000);
  out.runHeading = (text("main .runs-detail h3") || "").split(" · ").slice(0, 2).join(" · ");
  out.runInput = text("main .runs-detail-input");
  out.runOutput = text("main .runs-detail-output");
  const firstStep = document.querySelector("main .runs-detail .runs-turn li");
  out.runAsked = firstStep ? [text(".runs-turn-who", firstStep), text(".runs-turn-text", firstStep)] : null;
  navLink("品牌").click();
  await waitFor(() => !!tab("初始化"), 10000);
  tab("初始化").click();
  await waitFor(() => !!button("确认并切换到新空间"), 10000);
  await press("确认并切换到新空间");
  await waitFor(() => (text("main [data-confirm-hint]") || "").startsWith("已创建品牌空间"), 20000);
  out.confirmNotice = notice("draft");
  out.analyseOffered = !!button("分析");
  out.confirmedButton = (() => {
    const done = button("已确认");
    return done ? { disabled: done.disabled } : null;
  })();
  out.confirmedHint = text("main [data-confirm-hint]");
  await photo("brand-confirmed-draft", "main [data-confirm-hint]");

  out.step = "creators";
  tab("达人").click();
  await waitFor(() => !!field("达人年龄段"), 5000);
  type("达人年龄段", "25-30");
  type("达人外貌", "东南亚风格短发");
  type("达人体型", "匀称");
  await press("保存达人");
  await waitFor(() => !!document.querySelector('main .brand-notice.error[data-section="creator"]'), 10000);
  out.creatorRefusal = text('main .brand-notice[data-section="creator"]');
  await press("规划人设");
  await waitFor(() => !!document.querySelector("main [data-persona-name]"), 20000);
  out.personaName = document.querySelector("main [data-persona-name]").dataset.personaName;
  // A drawn sheet is shown in the form as what it will save.
  await press("生成设定图");
  await waitFor(() => text('main .brand-notice[data-section="creator"]') === "设定图已生成", 20000);
  out.sheetNotice = text('main .brand-notice[data-section="creator"]');
  out.sheetChosen = text("main .brand-editor .file-pick-chosen");
  out.sheetShown = await waitFor(() => {
    const img = document.querySelector('main img[alt="设定图"]');
    return !!img && img.complete && img.naturalWidth > 0;
  }, 10000);
  const sheetFiles = new DataTransfer();
  sheetFiles.items.add(new File([blob], "sheet.png", { type: "image/png" }));
  const sheetInput = field("达人设定图");
  sheetInput.files = sheetFiles.files;
  sheetInput.dispatchEvent(new Event("change", { bubbles: true }));
  await waitFor(() => !!document.querySelector('main img[alt="设定图"]'), 5000);
  await press("保存达人");
  await waitFor(() => document.querySelectorAll("main [data-creator-id]").length === 1, 10000);
  const creator = document.querySelector("main [data-creator-id]");
  out.creatorListed = creator ? text(".brand-product-name", creator) : null;
  out.creatorSheet = await waitFor(() => {
    const img = document.querySelector("main [data-creator-id] .brand-thumb img");
    return !!img && img.complete && img.naturalWidth > 0;
  }, 10000);
  await press("删除", creator);
  out.creatorDeleted = await waitFor(() => document.querySelectorAll("main [data-creator-id]").length === 0, 10000);
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
