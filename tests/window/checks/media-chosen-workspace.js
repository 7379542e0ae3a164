// The page check `--self-test=media-chosen-workspace`: the media of a
// workspace the person chose outside the app's usual folders shows in
// 媒体库 as a person sees it. Where the test names `chosenBase`, it is
// typed into 设置's 工作区目录 and saved first. Then the imported
// recording's player knows its length and plays, with no word that the file
// cannot be read, and the video's picture is drawn in its preview's place.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("媒体库"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "settings" };
try {
  if (chosenBase) {
    navLink("设置").click();
    const box = () => document.querySelector('main input[name="workspace_dir"]');
    await waitFor(() => !!box(), 10000);
    box().value = chosenBase;
    box().dispatchEvent(new Event("input", { bubbles: true }));
    await press("保存", box().closest("form"));
    await waitFor(() => /已保存/.test(text("main") || ""), 10000);
    out.saved = /已保存/.test(text("main") || "");
  }
  out.step = "library";
  navLink("媒体库").click();
  const item = (id) => document.querySelector(`main .media-item[data-asset-id="${id}"]`);
  await waitFor(() => !!item(audioId) && !!item(videoId), 10000);
  const player = () => item(audioId) && item(audioId).querySelector("audio");
  await waitFor(() => !!player() && (player().readyState >= 1 || !!player().error), 15000);
  const still = () => item(videoId) && item(videoId).querySelector(".subjects-preview img");
  await waitFor(() => !!still() && still().complete && (still().naturalWidth > 0 || !still().currentSrc), 10000);
  const audio = player();
  out.audio = audio
    ? {
        ready: audio.readyState,
        error: audio.error ? audio.error.code : null,
        duration: Number.isFinite(audio.duration) ? Math.round(audio.duration * 10) / 10 : null,
        fromAsset: (audio.dataset.asset || "").startsWith("zarvo-asset://asset/"),
      }
    : null;
  if (audio && playing && audio.readyState >= 1) {
    audio.muted = true;
    const started = await audio.play().then(() => true, () => false);
    out.audio.advanced = started && (await waitFor(() => audio.currentTime > 0.2, 5000));
    audio.pause();
  }
  await waitFor(() => !(text("main") || "").includes("无法读取这个文件"), 2000);
  out.unreadable = (text("main") || "").includes("无法读取这个文件");
  const picture = still();
  out.still = picture
    ? { width: picture.naturalWidth, fromAsset: (picture.getAttribute("src") || "").startsWith("zarvo-asset://asset/") }
    : null;
  await photo("media-chosen-workspace", "main .media-item");
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
