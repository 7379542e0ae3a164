// The page check `--self-test=platform-accounts`: the view 平台账号
// used as a person would while a capture client imports through the
// Accounts API of the program's own daemon.

// Tells the test the daemon's port ("debug:ui-log" scope "platform-accounts",
// event "port-<n>"), waits for the test's import, opens 平台账号, opens the
// account's detail and reads the waiting video post; then says "detail-open"
// and, with the view still open, waits for the batch the test sends next to
// show in the list and the detail; last, reads the memories the import
// wrote in 记忆 and their changes in 变更历史. Prints what each step showed.
const tell = logAs("platform-accounts");
const call = channelValue;
await waitFor(() => !!navLink("平台账号"), 5000);
if (!navLink("平台账号")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
const out = { bridge: true, views: true, step: "port" };
const steps = async () => {
  // The port the daemon is bound to (the store asks for any free one).
  const boundPort = async () => {
    const pool = JSON.stringify(await call("background-workers:get-pool-state"));
    const found = [...pool.matchAll(/"port":([0-9]+)/g)].map((m) => Number(m[1])).find((n) => n > 0);
    return found || 0;
  };
  out.port = 0;
  for (let i = 0; i < 100 && !out.port; ++i) {
    out.port = await boundPort();
    if (!out.port) await sleep(100);
  }
  await tell("port-" + out.port);

  out.step = "empty";
  navLink("平台账号").click();
  out.emptyShown = await waitFor(() => !!document.querySelector("main .pa-empty"), 15000);
  out.emptyText = text("main .pa-empty");
  out.step = "import";
  // The test imports once it knows the port; the view follows its event.
  // The account comes with its import session, its posts with the batch after it.
  out.listed = await waitFor(() => (text("main .pa-account") || "").includes("2 篇作品"), 30000);
  out.accountText = text("main .pa-account");
  out.bindings = [...document.querySelectorAll("main .pa-bindings li")].map((li) => li.textContent);
  const account = document.querySelector("main .pa-account");
  if (account) account.click();
  out.step = "detail";
  const video = () => document.querySelector('main .pa-post[data-post="v1"] .pa-transcript');
  out.detailShown = await waitFor(() => !!video(), 15000);
  out.videoState = video() ? video().textContent : null;
  out.learning = text("main .pa-learning");
  out.postsBefore = document.querySelectorAll("main .pa-post").length;
  out.postDate = text('main .pa-post[data-post="p1"] .pa-post-date');
  out.step = "follow";
  await tell("detail-open");
  // The batch shows in the detail and in the account's row; each follows
  // its own read of the batch's event, so both are waited for.
  out.batchShown = await waitFor(() => !!document.querySelector('main .pa-post[data-post="p-new"]'), 30000);
  out.countsFollowed = await waitFor(() => (text("main .pa-account .pa-counts") || "").includes("3 篇作品"), 30000);
  out.postsAfter = document.querySelectorAll("main .pa-post").length;
  out.countsAfter = text("main .pa-account .pa-counts");
  // The creator profile as a reader sees it: rendered, without the program's
  // markers, times or model files, and the count it was learned from.
  const profile = document.querySelector("main .pa-profile");
  const profileText = profile ? profile.textContent : "";
  out.profileHeading = text("main .pa-profile h1");
  out.profileRaw = ["<!--", "zarvo:auto", "distillation/", "已导入历史内容：0 条"].filter((raw) => profileText.includes(raw));
  out.profileMillis = /时间[：:]\s*\d{12,}/.test(profileText);
  out.profileStale = text("main .pa-profile .pa-stale");
  // The writing style skill reads from its own heading: the file's front
  // matter (the fields the program reads) is not drawn as text.
  const skill = document.querySelector("main .pa-skill");
  const skillText = skill ? skill.textContent : "";
  out.skillHeading = text("main .pa-skill h1");
  out.skillRaw = ["name:", "description:", "---"].filter((raw) => skillText.includes(raw));
  // The platform and the memory candidates' kinds by their names.
  out.platformRaw = ["main .pa-profile", "main .pa-skill", "main .pa-candidates"]
    .filter((selector) => /xiaohongshu/.test(text(selector) || ""));
  out.candidateKinds = [...document.querySelectorAll("main .pa-candidates .pa-kind")].map((e) => e.textContent);
  await photo("platform-accounts-style-skill", skill);
  out.candidatesSynced = [...document.querySelectorAll("main .pa-candidates .pa-synced")].map((e) => e.textContent);
  // The memories the import wrote, as 记忆 lists them.
  out.step = "memories";
  navLink("记忆").click();
  const memoryItems = () => [...document.querySelectorAll("main .memory-item")];
  await waitFor(() => memoryItems().length > 0);
  out.memories = memoryItems().map((item) => ({
    content: text(".memory-content", item),
    tags: [...item.querySelectorAll(".memory-tag")].map((e) => e.textContent),
    type: text(".memory-type", item),
  }));
  out.memoryTimes = memoryItems().map((item) => text(".memory-time", item));
  await photo("memory-account-import", "main .memory-item");
  // 变更历史 words each change as the list words its memory.
  const changes = () => [...document.querySelectorAll("main .memory-history-content")];
  await waitFor(() => changes().length > 0);
  out.historyContents = changes().map((e) => e.textContent);
  await photo("memory-account-history", "main .memory-history");
  out.step = "done";
};
await Promise.race([steps(), sleep(80000)]);
return JSON.stringify(out);
