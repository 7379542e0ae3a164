// The page check `--self-test=platform-accounts-left-out`: 平台账号 with an
// account one of whose post files was replaced by a link and whose
// CreatorProfile.md by a named pipe, after its import.

// Tells the test the daemon's port ("debug:ui-log" scope
// "platform-accounts-left-out", event "port-<n>"), waits for the account in
// the list and for the test's word that the files were replaced
// ("left-out-planted.txt" in the workspace), opens the account's detail and
// reads what it says it left out, the posts' count beside the list's, and
// the creator profile's line. Prints what each step showed.
const tell = logAs("platform-accounts-left-out");
const call = channelValue;
await waitFor(() => !!navLink("平台账号"), 5000);
if (!navLink("平台账号")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
const out = { bridge: true, views: true, step: "port" };
const planted = async () => {
  const file = await call("file:preview-resolve", { source: "workspace://left-out-planted.txt" });
  return !!file && typeof file.previewText === "string";
};
const steps = async () => {
  out.port = 0;
  for (let i = 0; i < 100 && !out.port; ++i) {
    const pool = JSON.stringify(await call("background-workers:get-pool-state"));
    out.port = [...pool.matchAll(/"port":([0-9]+)/g)].map((m) => Number(m[1])).find((n) => n > 0) || 0;
    if (!out.port) await sleep(100);
  }
  await tell("port-" + out.port);
  navLink("平台账号").click();
  out.step = "list";
  out.listed = await waitFor(() => (text("main .pa-account") || "").includes("3 篇作品"), 30000);
  out.step = "planted";
  for (let i = 0; i < 300 && !(await planted()); ++i) await sleep(100);
  out.planted = await planted();
  out.listCounts = text("main .pa-account .pa-counts");
  const account = document.querySelector("main .pa-account");
  if (account) account.click();
  out.step = "detail";
  out.detailShown = await waitFor(() => !!document.querySelector("main .pa-left-out li"), 15000);
  out.leftOut = [...document.querySelectorAll("main .pa-left-out li")].map((li) => ({
    file: li.dataset.file, text: li.textContent }));
  out.postsHeading = text("main .pa-posts-heading");
  out.postRows = document.querySelectorAll("main .pa-post").length;
  out.learning = text("main .pa-learning");
  out.profile = text("main .pa-profile");
  await photo("platform-accounts-left-out", "main .pa-left-out");
  out.step = "done";
};
await Promise.race([steps(), sleep(80000)]);
return JSON.stringify(out);
