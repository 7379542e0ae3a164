// The page check `--self-test=account-unavailable`: the account view when
// the service gives no notifications (404) and lists no products.

// Signs in, and reads 通知's line (worded, what the service answered behind
// 详情) and 充值's products, marked as the app's own reference list.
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
out.step = "done";
return JSON.stringify(out);
