// The page check `--self-test=account-switch`: 账号 on one service and then
// on another, as a person would use it.
// with: billing_helpers.js

// Signs in on the first service; reads its notifications, then presses
// 刷新通知 until the service stops giving them and reads what 通知 shows;
// buys a product (its order made), then buys again until the service will
// not make an order; reads 订单. Types the second service's address (the
// workspace file "service-b.txt") into 服务地址, saves it, and signs in
// there (its code in "inbox/sms-b.txt"); reads 服务地址's notice, 充值's
// notices, 通知 and, after 刷新订单, 订单. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 15000;
await waitFor(() => !!navLink("账号"), 5000);
if (!navLink("账号")) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "sign-in" };
const readFile = async (name) => {
  const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: `workspace://${name}` } }));
  return file.ok && file.value && typeof file.value.previewText === "string" ? file.value.previewText.trim() : "";
};
// Each notification by its title (without its time).
const notifications = () => [...document.querySelectorAll(".account-notifications li .notification-title")]
  .map((title) => title.firstChild.textContent.trim());
const ordersListed = () => [...document.querySelectorAll(".billing-orders li")].map((li) => li.dataset.order);
// 充值's notices but 订单's own (which says how the list was read).
const billingNotices = () => [...document.querySelectorAll(".account-billing .account-notice")]
  .filter((e) => !e.closest(".billing-orders")).map((e) => e.textContent);
try {
  await billingSignIn();
  await waitFor(() => notifications().length > 0, 10000);
  out.notificationsFirst = notifications();

  out.step = "notifications-fail";
  const failed = () => /通知暂时无法读取/.test(text(".account-notifications") || "");
  for (let i = 0; i < 50 && !failed(); ++i) {
    await press("刷新通知", document.querySelector(".account-notifications"));
    await waitFor(failed, 1000);
  }
  out.notificationsAfterFailure = notifications();
  out.notificationsStale = text(".account-notifications .notifications-stale");
  await photo("account-notifications-stale", ".account-notifications");

  out.step = "orders";
  const products = () => [...document.querySelectorAll(".billing-products li")];
  await waitFor(() => products().length > 0, 10000);
  await press("购买", products()[0]);
  await waitFor(() => !!document.querySelector(".billing-order code"), 10000);
  out.firstOrder = text(".billing-order code");
  const refused = () => !!document.querySelector(".account-billing .billing-order-failure");
  for (let i = 0; i < 50 && !refused(); ++i) {
    await press("购买", products()[0]);
    await waitFor(refused, 1000);
  }
  out.orderRefused = refused();
  await press("刷新订单");
  await waitFor(() => ordersListed().includes(out.firstOrder), 10000);
  out.ordersFirst = ordersListed();

  out.step = "address";
  type("服务地址", await readFile("service-b.txt"));
  await press("保存地址");
  const addressNotice = () => text(".account-address .account-notice");
  await waitFor(() => !!addressNotice() && text(".account-status") === "状态：未登录", 15000);
  out.addressNotice = addressNotice();

  out.step = "sign-in-b";
  type("手机号", "13800138000");
  await press("获取验证码");
  let code = "";
  for (let i = 0; i < 300 && code === ""; ++i) {
    code = await readFile("inbox/sms-b.txt");
    if (code === "") await sleep(100);
  }
  type("验证码", code);
  await press("登录");
  await waitFor(() => !!document.querySelector(".account-name"), 15000);
  await waitFor(() => !!document.querySelector(".billing-products li"), 10000);
  out.addressNoticeAfter = addressNotice();
  out.billingNoticesAfter = billingNotices();
  out.notificationsAfter = notifications();
  await press("刷新订单");
  const note = () => text(".billing-orders .account-notice");
  await waitFor(() => !!note() || ordersListed().length > 0, 10000);
  out.ordersAfter = ordersListed();
  out.ordersNote = note();
  await photo("account-orders-other-service", ".billing-orders");
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
