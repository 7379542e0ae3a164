// The page's first call, made as soon as the page starts and before its main
// script is read and run: the spaces list the frame's switcher shows first.
// The switcher's store takes this answer for its first listing
// (src/views/spaces/space_store.ts) instead of asking again.
(() => {
  const bridge = window.__zarvo;
  if (!bridge) return;
  const answer = bridge.invoke("ipc_invoke", { channel: "spaces:list" });
  // Read by the store; a failure is its to show, never an unhandled rejection here.
  answer.catch(() => {});
  window.__zarvoFirstSpaces = answer;
})();
