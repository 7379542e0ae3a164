// The page check `--self-test=chat-authoring`: the chat header of a
// session bound to a manuscript project, the target a turn binds anew, and
// a write proposal's card. The test plants the sessions "s-bound" (bound to
// "series/Ch 1-1") and "s-plain".

// Opens "s-bound" and reads its header; delivers, as the window delivers a
// turn's events, the checkpoint of a new binding and a write proposal for
// the session, and reads the header and the card; opens "s-plain", whose
// header names no manuscript. Prints what each step showed.
pollMs = 20;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open" };
const openSession = async (id) => {
  const selector = `.chat-sessions li button[title='${id}']`;
  await waitFor(() => !!document.querySelector(selector), 10000);
  const button = document.querySelector(selector);
  if (button) button.click();
  return !!button;
};
const steps = async () => {
  out.opened = await openSession("s-bound");
  await waitFor(() => !!document.querySelector(".chat-authoring"));
  out.bound = text(".chat-authoring-label");
  out.boundTitle = text(".chat-authoring-title");
  out.boundPath = text(".chat-authoring-path");

  out.step = "rebind";
  const deliver = (eventType, payload) => bridge.__dispatch("runtime:event", JSON.stringify({
    eventType, sessionId: "s-bound", taskId: null, runtimeId: null, parentRuntimeId: null, payload, timestamp: Date.now() }));
  deliver("runtime:checkpoint", { checkpointType: "chat.authoring_target_bound", summary: "authoring target bound",
    payload: { projectPath: "series/Ch 2-2", contentPath: "series/Ch 2-2/content.md", entryPath: "series/Ch 2-2/content.md",
               kind: "article", title: "Ch 2" } });
  await waitFor(() => text(".chat-authoring-title") === "Ch 2");
  out.reboundTitle = text(".chat-authoring-title");
  out.reboundPath = text(".chat-authoring-path");

  out.step = "proposal";
  bridge.__dispatch("manuscripts:write-proposal", JSON.stringify({ filePath: "book/ch1.md", timestamp: Date.now(),
    proposal: { id: "manuscript-proposal-1", filePath: "book/ch1.md", sessionId: "s-bound", title: "Book",
                baseContent: "one\ntwo\nthree", proposedContent: "one\nTWO\nthree\nfour" } }));
  await waitFor(() => !!document.querySelector(".chat-write-proposal"));
  const card = document.querySelector(".chat-write-proposal");
  out.proposalMessage = card ? text(".chat-write-proposal-message", card) : null;
  out.diffAdded = card ? [...card.querySelectorAll(".diff-line.added")].map((line) => line.textContent) : null;
  out.diffRemoved = card ? [...card.querySelectorAll(".diff-line.removed")].map((line) => line.textContent) : null;
  bridge.__dispatch("manuscripts:write-proposal", JSON.stringify({ filePath: "book/ch1.md", proposal: null, timestamp: Date.now() }));
  out.proposalGone = await waitFor(() => !document.querySelector(".chat-write-proposal"));

  out.step = "plain";
  out.openedPlain = await openSession("s-plain");
  out.plainShowsTarget = !(await waitFor(() => !document.querySelector(".chat-authoring")));
  out.step = "done";
};
await Promise.race([steps(), sleep(60000)]);
return JSON.stringify(out);
