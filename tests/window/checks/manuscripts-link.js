// The page check `--self-test=manuscripts-link`: "manuscripts" is the
// person's own link to a folder elsewhere (the test plants it).

// Opens "稿件": the tree's refusal comes with where the link leads and
// 信任这个链接; pressing it lists the manuscripts through the link. Opens
// "设置": 受信任的链接 lists it with where it leads; 取消信任 takes it away
// and the manuscripts are refused again. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 10000;
const ask = (channel, payload) => settle(bridge.invoke("ipc_invoke", { channel, payload }));
const offer = () => document.querySelector(".manuscripts-tree .folder-link-offer");
const listed = (name) => [...document.querySelectorAll(".manuscripts-list .manuscript-row")].some((r) => (r.dataset.path || "") === name);
const trustedRows = () => [...document.querySelectorAll(".trusted-links li")];
await waitFor(() => !!navLink("稿件"), 5000);
const views = !!navLink("稿件");
if (!views) return JSON.stringify({ bridge: true, views });
const out = { bridge: true, views, step: "offer" };
const steps = async () => {
  navLink("稿件").click();
  out.offerShown = await waitFor(() => !!offer() && !!button("信任这个链接", offer()), 10000);
  if (!out.offerShown) return;
  out.offerText = offer().querySelector("p").textContent;
  await photo("manuscripts-link-offer", ".manuscripts-tree");
  out.step = "trust";
  await press("信任这个链接", offer());
  out.listedAfterTrust = await waitFor(() => listed("第一章"), 10000);
  out.offerAfterTrust = !!offer();
  out.noticeAfterTrust = text(".manuscripts-tree .manuscripts-notice");
  out.listOkAfterTrust = (await ask("manuscripts:list", {})).ok;
  out.step = "settings";
  navLink("设置").click();
  out.settingsListed = await waitFor(() => trustedRows().length === 1, 10000);
  if (!out.settingsListed) return;
  out.settingsRow = trustedRows()[0].textContent;
  await photo("settings-trusted-links", ".trusted-links");
  out.step = "untrust";
  await press("取消信任", trustedRows()[0]);
  out.untrusted = await waitFor(() => trustedRows().length === 0 && text(".trusted-links").includes("没有受信任的链接"), 10000);
  const again = await ask("manuscripts:list", {});
  out.refusedAgain = !again.ok && String(again.error).includes("是一个链接");
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
