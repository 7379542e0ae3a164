// The page checks `--self-test=billing`, `--self-test=wechat-login`
// and `--self-test=wechat-official`: the account view's 充值, 通知, 微信扫码登录
// and 公众号, and the manuscripts editor's 发布到公众号草稿, used as a person
// would against the official service (and the WeChat platform) the test runs.
// with: billing_helpers.js

// Signs in, buys the first product (its order shown pending until the test's
// service says it was paid, followed by the view's own polls), pays the
// second by WeChat (its code shown), reads the orders and call records, and
// marks one notification read, then all.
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
  // The hint that says what to do with the link comes before it.
  const hint = order() ? order().querySelector(".account-notice") : null;
  billing.hintBeforeLink = link && hint ? !!(hint.compareDocumentPosition(link) & Node.DOCUMENT_POSITION_FOLLOWING) : null;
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
  // What to do with the code is said once, beside it.
  await waitFor(() => text(".account-notice", order()) !== null, 5000);
  billing.wechatTexts = [...order().querySelectorAll("p")].map((p) => p.textContent);
  await photo("account-wechat-pay", ".billing-wechat-pay");
  // The order's status asked again (its 刷新, the call the view's own
  // polls make every 3 s) leaves the code to scan while the order waits.
  const refresh = () => button("刷新", order());
  await press("刷新", order());
  await waitFor(() => !!refresh() && refresh().disabled, 5000);
  await waitFor(() => !!refresh() && !refresh().disabled, 15000);
  billing.polledState = text(".billing-order-state", order());
  const polledCode = document.querySelector(".billing-wechat-pay .qr-code");
  billing.wechatCodeAfterPoll = polledCode ? polledCode.dataset.qrText : null;
  await press("刷新订单");
  await waitFor(() => document.querySelectorAll(".billing-orders li").length >= 2, 10000);
  billing.orders = [...document.querySelectorAll(".billing-orders li")].map((li) => li.dataset.order);
  billing.recordsShown = !!document.querySelector(".billing-records");
  await photo("account-call-records", ".billing-records");
  const notes = () => [...document.querySelectorAll(".account-notifications li")];
  await waitFor(() => notes().length >= 2, 10000);
  billing.notifications = notes().map((li) => li.dataset.notification);
  billing.notificationTimes = notes().map((li) => text(".notification-title .muted", li));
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
