// The page check `--self-test=richpost`: the 图文 tab of a post
// package used as a person would. The test plants the package "trip.zpost"
// (its text with a blue picture the workspace holds and a green one outside
// it, and a master "evil" whose script would paint the page red and whose
// pictures point at a server of the test).

// Reflows the package and puts every page on the master "evil"; opens "稿件",
// the package and its 图文 tab; measures each drawn page (size, pixels
// unlike the corner, red, blue and green pixels); chooses "crossroads-mint" and waits for the
// pages to be drawn again; has an export refused twice (no path, a folder
// that is a file), then exports every page beside the package and saves
// page 1 as an image; sets the font scale, gives page 1 another template
// and master and moves its last block to page 2. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
const row = (path) => document.querySelector(`.manuscript-row[data-path="${path}"]`);
const thumbs = () => [...document.querySelectorAll("img.richpost-thumb")];
const measure = (src) => new Promise((resolve) => {
  const img = new Image();
  img.onload = () => {
    const canvas = document.createElement("canvas");
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const g = canvas.getContext("2d");
    g.drawImage(img, 0, 0);
    const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
    let unlike = 0, red = 0, blue = 0, green = 0;
    for (let i = 0; i < data.length; i += 4 * 7) {
      const r = data[i], gr = data[i + 1], b = data[i + 2];
      if (Math.abs(r - data[0]) + Math.abs(gr - data[1]) + Math.abs(b - data[2]) > 60) unlike += 1;
      if (r > 200 && gr < 80 && b < 80) red += 1;
      if (r < 30 && gr < 30 && b > 225) blue += 1;
      if (r < 30 && gr > 225 && b < 30) green += 1;
    }
    resolve({ width: img.naturalWidth, height: img.naturalHeight, unlike, red, blue, green, corner: [data[0], data[1], data[2]] });
  };
  img.onerror = () => resolve({ error: "does not decode" });
  img.src = src;
});
await waitFor(() => !!navLink("稿件"));
const views = !!navLink("稿件");
if (!views) return JSON.stringify({ bridge: true, views });
const out = { bridge: true, views };

const reflowed = await settle(bridge.invoke("ipc_invoke", { channel: "manuscripts:render-richpost-pages", payload: { filePath: "trip.zpost" } }));
const pages = reflowed.ok ? (((reflowed.value || {}).state || {}).richpostPages || []) : [];
out.reflowed = reflowed.ok ? pages.length : reflowed.error;
const plan = { pages: pages.map((p) => ({ blockIds: p.blockIds, template: p.template, master: "evil" })) };
const applied = await settle(bridge.invoke("ipc_invoke", { channel: "manuscripts:apply-richpost-page-plan", payload: { filePath: "trip.zpost", plan } }));
out.applied = applied.ok ? (applied.value.plan.pages || []).map((p) => p.master) : applied.error;

navLink("稿件").click();
await waitFor(() => !!row("trip.zpost"));
const open = row("trip.zpost") && row("trip.zpost").querySelector(".manuscript-open");
if (open) open.click();
await waitFor(() => text(".manuscript-path") === "trip.zpost" && !!button("图文"));
await press("图文");
out.drawn = await waitFor(() => thumbs().length === pages.length && pages.length > 0);
out.pagesNotice = text(".richpost-notice-pages");
out.first = [];
for (const img of thumbs()) out.first.push(await measure(img.src));
out.previewShown = !!document.querySelector("img.richpost-preview-image");
out.cardPreview = await waitFor(() => !!document.querySelector(".richpost-card-preview"));

const before = thumbs().map((img) => img.src);
const mint = document.querySelector('.richpost-theme[data-theme-id="crossroads-mint"] button');
out.mintListed = !!mint;
out.swatches = document.querySelectorAll('.richpost-theme[data-theme-id="crossroads-mint"] .richpost-swatch').length;
if (mint) mint.click();
out.redrawn = await waitFor(() => thumbs().length > 0 && thumbs()[0].src !== before[0]);
// The theme's cover frame may take more room: wait for every page of the new plan.
await waitFor(() => thumbs().length === document.querySelectorAll(".richpost-plan-page").length);
out.themeNotice = text(".richpost-notice-themes");
out.afterTheme = [];
for (const img of thumbs()) out.afterTheme.push(await measure(img.src));

const state = await settle(bridge.invoke("ipc_invoke", { channel: "manuscripts:get-package-state", payload: "trip.zpost" }));
const pagesDir = state.ok ? String(state.value.state.richpostPagesDir || "") : "";
const archive = pagesDir.replace(/\/trip\.zpost\/pages$/, "/trip-export.zip");
out.archive = archive;
// Refusals stay beside the export: no path yet, then a folder that is a file.
await press("导出全部页面");
await waitFor(() => !!document.querySelector(".richpost-notice-export.error"));
out.noPathNotice = text(".richpost-notice-export");
type("导出位置", pagesDir.replace(/\/pages$/, "/manifest.json/trip.zip"));
await press("导出全部页面");
await waitFor(() => !!document.querySelector(".richpost-notice-export.error") && text(".richpost-notice-export") !== out.noPathNotice);
out.refusedNotice = text(".richpost-notice-export.error");
type("导出位置", archive);
await press("导出全部页面");
out.exported = await waitFor(() => (text(".richpost-notice-export") || "").startsWith("已导出"));
out.exportNotice = text(".richpost-notice-export");
await press("保存此页为图片");
out.imageSaved = await waitFor(() => (text(".richpost-notice-export") || "").startsWith("已保存图片"));
out.imageNotice = text(".richpost-notice-export");

// The type scale reflows the pages, so it comes before the corrected plan.
enter("字号", "1.2");
out.fontShown = await waitFor(() => (document.querySelector(".richpost-type label") || {}).textContent.startsWith("字号 1.20"));
const scaled = await settle(bridge.invoke("ipc_invoke", { channel: "manuscripts:get-package-state", payload: "trip.zpost" }));
out.fontScale = scaled.ok ? scaled.value.state.richpostFontScale : scaled.error;
const planNotice = () => text(".richpost-notice-plan") || "";
choose("第 1 页模板", "引语");
await waitFor(() => planNotice().startsWith("第 1 页改用模板"));
out.templateNotice = planNotice();
choose("第 1 页母版", "结尾");
await waitFor(() => planNotice().startsWith("第 1 页改用母版"));
out.masterNotice = planNotice();
const firstBlocks = [...document.querySelectorAll('.richpost-plan-page:first-child .richpost-block')].map((b) => b.dataset.blockId);
out.moved = firstBlocks[firstBlocks.length - 1] || null;
if (out.moved) choose(`移动 ${out.moved}`, "第 2 页");
await waitFor(() => planNotice().startsWith("已把"));
out.moveNotice = planNotice();
out.movedTo = [...document.querySelectorAll(".richpost-plan-page")].findIndex((p) => !!p.querySelector(`.richpost-block[data-block-id="${out.moved}"]`));
return JSON.stringify(out);
