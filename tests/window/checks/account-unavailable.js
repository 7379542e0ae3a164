// The page check `--self-test=account-unavailable`: the account view when
// the service gives no notifications (404), lists no products and has no
// route that creates orders.

// Signs in, and reads 通知's line (worded, what the service answered behind
// 详情) and 充值's products, marked as the app's own reference list; 购买 of
// the first one, refused (worded, the answer behind 详情); then, once the
// service gives its notifications again (the test waits for the order's
// request), 刷新通知 and what 通知 shows.
// with: billing_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("账号"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "sign-in" };
out.name = await billingSignIn();
out.step = "notifications";
const failure = () => document.querySelector(".account-notifications .account-notice.error");
await waitFor(() => !!failure(), 15000);
out.notificationsLine = failure() ? text(":scope > span", failure()) : null;
out.notificationsDetail = failure() ? text("pre", failure()) : null;
await photo("account-notifications-unavailable", ".account-notifications");
out.step = "products";
await waitFor(() => !!document.querySelector(".billing-fallback"), 15000);
out.fallbackLine = text(".billing-fallback");
out.products = document.querySelectorAll(".billing-products li").length;
out.productNames = [...document.querySelectorAll(".billing-products .billing-product-name")].map((e) => e.textContent);
await photo("account-products-fallback", ".billing-fallback");
out.step = "order";
const buyButton = () => document.querySelector(".billing-products li button.account-primary");
await waitFor(() => !!buyButton() && !buyButton().disabled);
if (buyButton()) buyButton().click();
const orderFailure = () => document.querySelector(".account-billing .billing-order-failure, .account-billing .account-notice.error");
await waitFor(() => !!orderFailure());
out.orderFailureWords = orderFailure() ? text(".account-failure-words", orderFailure()) : null;
out.orderFailureDetail = orderFailure() ? text("pre", orderFailure()) : null;
out.orderFailureOpen = orderFailure() ? orderFailure().textContent : null;
await photo("account-order-refused", ".account-billing");
out.step = "notifications again";
// The test lets the service answer once it saw the order's request, which
// may be a moment after the page showed the refusal.
const listed = () => !failure() && !!text(".account-notifications li .notification-title");
for (let i = 0; i < 10 && !listed(); ++i) {
  await press("刷新通知", document.querySelector(".account-notifications"));
  await waitFor(listed, 3000);
}
out.noticeAfterRefresh = failure() ? failure().textContent : null;
out.notificationsListed = document.querySelectorAll(".account-notifications li").length;
out.step = "done";
return JSON.stringify(out);
