// Opens "封面工作室", generates two placeholder covers and shows them.
// This check looks again every 25 ms.
pollMs = 25;
await waitFor(() => !!navLink("封面工作室"), 5000);
if (!navLink("封面工作室")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("封面工作室").click();
await waitFor(() => !!document.querySelector("main .covers"), 5000);
const out = { bridge: true, views: true };
const steps = async () => {
  enter("封面标题", "春日露营清单\n三件必带");
  enter("封面数量", "2");
  const placeholder = field("允许占位图");
  placeholder.click();
  await press("生成");
  await waitFor(() => document.querySelectorAll("main .covers-latest .covers-item").length === 2, 20000);
  await waitFor(() => !!text("main .covers-form .subjects-notice"), 5000);
  out.notice = text("main .covers-form .subjects-notice");
  out.titles = [...document.querySelectorAll("main .covers-latest .covers-title")].map((e) => e.textContent);
  out.picturesLoaded = await waitFor(() => [...document.querySelectorAll("main .covers-latest img")]
    .every((img) => img.complete && img.naturalWidth > 0), 10000);
  out.listed = document.querySelectorAll("main .covers-all .covers-item").length;
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
