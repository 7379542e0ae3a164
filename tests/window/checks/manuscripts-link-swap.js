// The page check `--self-test=manuscripts-link-swap`: "manuscripts" is the
// person's own link (the test plants it) and is exchanged after the offer
// showed it.

// Opens "稿件" and reads the offer; tells the test ("debug:ui-log" scope
// "link-check" event "shown"), which renames a link to another folder over
// it and leaves "link-swapped.txt" in the space; presses 信任这个链接 and
// reads the refusal and where the offer says the link leads now; tells the
// test ("refused"), which puts a link to the first folder back and leaves
// "link-restored.txt"; presses 信任这个链接 (refused again: this link too
// is not the one shown), then once more, and reads the list. Prints what
// each step showed.
// with: link_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 10000;
const ask = (channel, payload) => settle(bridge.invoke("ipc_invoke", { channel, payload }));
const offer = () => document.querySelector(".manuscripts-tree .folder-link-offer");
const offerText = () => (offer() ? offer().textContent : "");
const listed = (name) => [...document.querySelectorAll(".manuscripts-list .manuscript-row")].some((r) => (r.dataset.path || "") === name);
await waitFor(() => !!navLink("稿件"), 5000);
const views = !!navLink("稿件");
if (!views) return JSON.stringify({ bridge: true, views });
const out = { bridge: true, views, step: "offer" };
const steps = async () => {
  navLink("稿件").click();
  out.offerShown = await waitFor(() => !!offer() && !!button("信任这个链接", offer()), 10000);
  if (!out.offerShown) return;
  out.shownFirst = offerText();
  await tellLinkTest("shown");
  out.step = "swap";
  out.swapped = await placedInSpace("link-swapped.txt");
  await press("信任这个链接", offer());
  out.refusedShown = await waitFor(() => offerText().includes("这个链接在你查看之后被改动了，请重新查看"), 10000);
  out.shownAfterRefusal = offerText();
  out.trustedAfterRefusal = (await ask("workspace:list-trusted-links", {})).value;
  out.listAfterRefusal = (await ask("manuscripts:list", {})).ok;
  await photo("manuscripts-link-changed", ".manuscripts-tree");
  await tellLinkTest("refused");
  out.step = "restore";
  out.restored = await placedInSpace("link-restored.txt");
  await press("信任这个链接", offer());
  out.refusedAgain = await waitFor(() => offerText().includes("这个链接在你查看之后被改动了") && !offerText().includes("u{202E}"), 10000);
  out.shownAgain = offerText();
  out.step = "trust";
  await press("信任这个链接", offer());
  out.listedAfterTrust = await waitFor(() => listed("第一章"), 10000);
  out.offerAfterTrust = !!offer();
  out.step = "done";
};
await Promise.race([steps(), sleep(80000)]);
return JSON.stringify(out);
