// The page check `--self-test=media-link-gone`: 媒体库's line after a link
// at its import folder was refused, once the link is gone.

// Opens 媒体库 and presses 导入文件 while the workspace's "media/imports" is
// a link (the test answers the system's dialog with a file) and reads the
// refusal; tells the test ("debug:ui-log" scope "media-check" event
// "refused"), which removes the link and leaves "link-gone.txt" in the
// workspace; then presses 刷新 and reads the line, and leaves for 对话,
// comes back and reads it again. Prints what it saw.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("媒体库"), 5000);
if (!navLink("媒体库")) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open" };
const tell = (event) => settle(bridge.invoke("ipc_send", {
  channel: "debug:ui-log", payload: { scope: "media-check", event, payload: "" } }));
const notice = () => text("main .media-library .subjects-notice");
try {
  navLink("媒体库").click();
  await waitFor(() => !!button("导入文件"), 10000);
  out.step = "import";
  await press("导入文件");
  out.refused = await waitFor(() => /是一个链接/.test(notice() || ""), 60000);
  out.refusal = notice();
  await photo("media-link-refused", "main .media-library");
  await tell("refused");
  out.step = "wait";
  const gone = async () => {
    const file = await settle(bridge.invoke("ipc_invoke", {
      channel: "file:preview-resolve", payload: { source: "workspace://link-gone.txt" } }));
    return file.ok && !!file.value && typeof file.value.previewText === "string";
  };
  let linkGone = await gone();
  for (let i = 0; i < 600 && !linkGone; ++i) {
    await sleep(100);
    linkGone = await gone();
  }
  out.linkGone = linkGone;
  out.step = "refresh";
  await press("刷新");
  await waitFor(() => !notice(), 10000);
  out.afterRefresh = notice();
  out.step = "return";
  navLink("对话").click();
  await waitFor(() => !document.querySelector("main .media-library"), 5000);
  navLink("媒体库").click();
  await waitFor(() => !!document.querySelector("main .media-library"), 10000);
  await waitFor(() => !notice(), 10000);
  out.afterReturn = notice();
  await photo("media-link-gone", "main .media-library");
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
