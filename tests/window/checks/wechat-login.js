// Signed out: 微信扫码登录 shows the code; the test's service moves the
// login on with each poll (pending, scanned, confirmed), and the view lands
// signed in.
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
