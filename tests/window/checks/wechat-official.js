// Binds an account in 公众号 (the secret leaves the form), then opens the
// planted manuscript and publishes it with a cover to the account's drafts.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("账号") && !!navLink("稿件"), 5000);
const views = !!navLink("账号") && !!navLink("稿件");
const wechat = {};
if (views) {
  navLink("账号").click();
  await waitFor(() => !!document.querySelector(".account-wechat-official"), 10000);
  type("AppID", "wxwindow0001");
  type("AppSecret", "window-secret-5e1f");
  type("公众号名称", "窗口号");
  await press("绑定公众号");
  await waitFor(() => document.querySelectorAll(".account-wechat-official li").length > 0, 15000);
  const row = document.querySelector(".account-wechat-official li");
  wechat.binding = row ? row.textContent : null;
  wechat.current = !!document.querySelector(".account-wechat-official li.current");
  wechat.secretLeft = (field("AppSecret") || {}).value;
  wechat.pageHoldsSecret = document.body.innerText.includes("window-secret-5e1f");
  navLink("稿件").click();
  const entry = () => document.querySelector('.manuscript-row[data-path="wechat-post.md"] .manuscript-open');
  await waitFor(() => !!entry(), 10000);
  if (entry()) entry().click();
  await waitFor(() => text(".manuscript-path") === "wechat-post.md" && !!button("发布到公众号草稿"), 10000);
  await press("发布到公众号草稿");
  await waitFor(() => !!field("封面"), 5000);
  const cover = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://cover-source.txt" } }));
  type("封面", cover.ok && cover.value ? String(cover.value.previewText || "").trim() : "");
  wechat.title = (field("草稿标题") || {}).value;
  await press("发布");
  await waitFor(() => !!document.querySelector(".manuscript-wechat-result"), 15000);
  const result = document.querySelector(".manuscript-wechat-result");
  wechat.remote = result ? result.dataset.remote : null;
  wechat.result = result ? result.textContent : null;
  wechat.errors = [...document.querySelectorAll(".manuscripts-notice.error")].map((n) => n.textContent);
}
return JSON.stringify({ bridge: true, views, wechat });
