// The page check `--self-test=linked-app-folders`: "knowledge" and "media"
// were moved to the person's own folder elsewhere and linked back while the
// app was stopped (the test plants both).

// Opens 知识库: the link is told at once above the tabs with where it leads
// and 信任这个链接; pressing it lists the notes kept behind it. Opens 媒体库:
// told at once the same way; once trusted, the picture behind the link is
// shown and 导入文件 (the test answers the system's dialog with a picture)
// imports through it. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 10000;
const ask = (channel, payload) => settle(bridge.invoke("ipc_invoke", { channel, payload }));
const offerIn = (view) => document.querySelector(`main ${view} .folder-link-offer`);
const titles = async () => {
  const listed = await ask("knowledge:list", {});
  return listed.ok && Array.isArray(listed.value) ? listed.value.map((n) => n.title) : [];
};
await waitFor(() => !!navLink("知识库"), 5000);
if (!navLink("知识库")) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "knowledge" };
const steps = async () => {
  navLink("知识库").click();
  out.knowledgeOffer = await waitFor(() => !!offerIn(".knowledge") && !!button("信任这个链接", offerIn(".knowledge")), 10000);
  if (!out.knowledgeOffer) return;
  out.knowledgeOfferText = offerIn(".knowledge").textContent;
  out.notesBefore = await titles();
  await photo("knowledge-link-offer", "main .knowledge");
  await press("信任这个链接", offerIn(".knowledge"));
  out.knowledgeOfferGone = await waitFor(() => !offerIn(".knowledge"), 10000);
  const shown = () => text("main .knowledge") || "";
  out.catalogListed = await waitFor(() => shown().includes("定价心得") && shown().includes("评论区的吐槽"), 20000);
  out.notesAfter = await titles();
  out.step = "media";
  navLink("媒体库").click();
  out.mediaOffer = await waitFor(() => !!offerIn(".media-library") && !!button("信任这个链接", offerIn(".media-library")), 10000);
  if (!out.mediaOffer) return;
  out.mediaOfferText = offerIn(".media-library").textContent;
  await photo("media-link-offer", "main .media-library");
  await press("信任这个链接", offerIn(".media-library"));
  out.mediaOfferGone = await waitFor(() => !offerIn(".media-library"), 10000);
  out.pictureShown = await waitFor(() => {
    const img = document.querySelector('main .media-library .media-item[data-asset-id="a"] img');
    return !!img && img.complete && img.naturalWidth > 0;
  }, 20000);
  out.step = "import";
  await press("导入文件");
  out.imported = await waitFor(() => /新导入 1 个/.test(text("main .media-library .subjects-notice") || ""), 60000);
  out.importNotice = text("main .media-library .subjects-notice");
  out.listedAfterImport = document.querySelectorAll("main .media-library .media-item").length;
  out.step = "done";
};
await Promise.race([steps(), sleep(150000)]);
return JSON.stringify(out);
