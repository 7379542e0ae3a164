// Opens "媒体库" over a prepared catalog and reads the first asset's picture.
// This check looks again every 25 ms.
pollMs = 25;
await waitFor(() => !!navLink("媒体库"), 5000);
if (!navLink("媒体库")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("媒体库").click();
const out = { bridge: true, views: true };
await waitFor(() => !!document.querySelector("main .media-item"), 10000);
out.titles = [...document.querySelectorAll("main .media-item .media-title")].map((e) => e.textContent);
out.pictureLoaded = await waitFor(() => {
  const img = document.querySelector("main .media-item .subjects-preview img");
  return !!img && img.complete && img.naturalWidth > 0;
}, 10000);
const img = document.querySelector("main .media-item .subjects-preview img");
out.pictureWidth = img ? img.naturalWidth : 0;
out.pictureUrl = img ? img.getAttribute("src").startsWith("zarvo-asset://asset/") : false;
await photo("media-kind", "main .media-item");
return JSON.stringify(out);
