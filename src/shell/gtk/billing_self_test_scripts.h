// The page checks of `zarvo --self-test=billing`, `--self-test=wechat-login`
// and `--self-test=wechat-official`: the account view's 充值, 通知, 微信扫码登录
// and 公众号, and the manuscripts editor's 发布到公众号草稿, used as a person
// would against the official service (and the WeChat platform) the test runs.
#pragma once

namespace zarvo {

// Signs in with the SMS code the phone received (the workspace file
// "inbox/sms.txt", once it appears); the account's name once shown.
inline constexpr const char* kBillingSignInHelpers = R"JS(
const billingSignIn = async () => {
  navLink("账号").click();
  await waitFor(() => text(".account-status") === "状态：未登录", 10000);
  type("手机号", "13800138000");
  await press("获取验证码");
  let received = "";
  for (let i = 0; i < 300 && received === ""; ++i) {
    const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://inbox/sms.txt" } }));
    received = file.ok && file.value && typeof file.value.previewText === "string" ? file.value.previewText.trim() : "";
    if (received === "") await sleep(100);
  }
  type("验证码", received);
  await press("登录");
  await waitFor(() => !!document.querySelector(".account-name"), 15000);
  return text(".account-name");
};
)JS";

// Signs in, buys the first product (its order shown pending until the test's
// service says it was paid, followed by the view's own polls), pays the
// second by WeChat (its code shown), reads the orders and call records, and
// marks one notification read, then all.
inline constexpr const char* kBillingSelfTestBody = R"JS(
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("账号"), 5000);
const views = !!navLink("账号");
const billing = {};
if (views) {
  billing.name = await billingSignIn();
  const products = () => [...document.querySelectorAll(".billing-products li")];
  await waitFor(() => products().length > 0, 10000);
  billing.products = products().map((li) => li.dataset.product);
  billing.firstProduct = products().length > 0 ? products()[0].textContent : null;
  const order = () => document.querySelector(".billing-order");
  await press("购买", products()[0]);
  await waitFor(() => !!order(), 10000);
  billing.orderNumber = text("code", order());
  billing.stateBefore = text(".billing-order-state", order());
  await waitFor(() => text(".account-notice", order()) !== null, 5000);
  billing.orderNotice = text(".account-notice", order());
  const link = order() ? order().querySelector(".billing-payment-link input") : null;
  billing.paymentLink = link ? link.value : null;
  await waitFor(() => order() && order().dataset.orderState === "paid", 30000);
  billing.stateAfter = text(".billing-order-state", order());
  billing.paidNotice = text(".account-notice", order());
  // The list of orders follows the current order without 刷新订单.
  const listed = () => document.querySelector(`.billing-orders li[data-order="${billing.orderNumber}"]`);
  await waitFor(() => !!listed() && text(".billing-order-state", listed()) === "已支付", 10000);
  billing.listedAfterPaid = listed() ? text(".billing-order-state", listed()) : null;
  await press("微信支付", products()[1]);
  await waitFor(() => !!document.querySelector(".billing-wechat-pay .qr-code"), 10000);
  const code = document.querySelector(".billing-wechat-pay .qr-code");
  billing.wechatCode = code ? code.dataset.qrText : null;
  const modules = document.querySelector(".billing-wechat-pay .qr-modules");
  billing.qrDrawn = !!modules && (modules.getAttribute("d") || "").length > 200;
  billing.wechatOrder = text("code", order());
  await press("刷新订单");
  await waitFor(() => document.querySelectorAll(".billing-orders li").length >= 2, 10000);
  billing.orders = [...document.querySelectorAll(".billing-orders li")].map((li) => li.dataset.order);
  billing.recordsShown = !!document.querySelector(".billing-records");
  const notes = () => [...document.querySelectorAll(".account-notifications li")];
  await waitFor(() => notes().length >= 2, 10000);
  billing.notifications = notes().map((li) => li.dataset.notification);
  billing.unreadBefore = text(".account-notifications h3");
  await press("标记已读", notes()[notes().length - 1]);
  await waitFor(() => notes()[notes().length - 1].classList.contains("read"), 10000);
  billing.oneRead = notes().map((li) => li.className);
  await press("全部已读");
  await waitFor(() => notes().every((li) => li.classList.contains("read")), 10000);
  billing.allRead = notes().every((li) => li.classList.contains("read"));
  billing.errors = [...document.querySelectorAll(".account-notice.error")].map((n) => n.textContent);
}
return JSON.stringify({ bridge: true, views, billing });
)JS";

// Signed out: 微信扫码登录 shows the code; the test's service moves the
// login on with each poll (pending, scanned, confirmed), and the view lands
// signed in.
inline constexpr const char* kWechatLoginSelfTestBody = R"JS(
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("账号"), 5000);
const views = !!navLink("账号");
const login = {};
if (views) {
  navLink("账号").click();
  await waitFor(() => text(".account-status") === "状态：未登录", 10000);
  await press("微信扫码登录");
  await waitFor(() => !!document.querySelector(".account-wechat-login .qr-code"), 10000);
  const code = document.querySelector(".account-wechat-login .qr-code");
  login.qr = code ? code.dataset.qrText : null;
  await waitFor(() => text(".account-wechat-login .account-notice") === "已扫码，请在手机上确认", 15000);
  login.scanned = text(".account-wechat-login .account-notice");
  await waitFor(() => text(".account-status") === "状态：已登录", 15000);
  login.status = text(".account-status");
  await waitFor(() => !!document.querySelector(".account-name"), 10000);
  login.name = text(".account-name");
  login.codeGone = !document.querySelector(".account-wechat-login .qr-code");
}
return JSON.stringify({ bridge: true, views, login });
)JS";

// Binds an account in 公众号 (the secret leaves the form), then opens the
// planted manuscript and publishes it with a cover to the account's drafts.
inline constexpr const char* kWechatOfficialSelfTestBody = R"JS(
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
)JS";

}  // namespace zarvo
