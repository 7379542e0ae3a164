// Helpers of the checks around a person's trusted link: a word to the test
// ("debug:ui-log" scope "link-check"), which then changes the link, and the
// wait for the file it leaves in the space once it has.
const tellLinkTest = (event) => settle(bridge.invoke("ipc_send", {
  channel: "debug:ui-log", payload: { scope: "link-check", event, payload: "" } }));
const placedInSpace = async (name) => {
  for (let i = 0; i < 600; ++i) {
    const file = await settle(bridge.invoke("ipc_invoke", {
      channel: "file:preview-resolve", payload: { source: `workspace://${name}` } }));
    if (file.ok && !!file.value && typeof file.value.previewText === "string") return true;
    await sleep(100);
  }
  return false;
};
