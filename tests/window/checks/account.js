// The page check `--self-test=account`: the account view used as a
// person would, against the official service the store's address names.

// The chat view of a signed-out start shows the notice that the official
// model needs the sign-in, whose link opens the account view, and an error
// that asks for the sign-in links there too; there the service address is
// typed (a LAN http address first, which is refused and not left in the
// field, then the stored one again), an SMS code is asked for, a wrong code
// is refused with the service's reason, which is gone once the person left
// the view and came back, and the code
// the phone received (the text of the workspace file "inbox/sms.txt", once
// it appears) signs in; then the view shows the user's name, the points and
// the models, a refresh is asked for, an API key is created and shown once
// (the chat's notice is gone by then), and the user signs out (the notice
// is back). Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
// A build without the front end shows the fallback page, which never grows a navigation.
await waitFor(() => !!navLink("账号"), 5000);
const views = !!navLink("账号");
// The chat: the notice that the sign-in is missing, as the back end's
// readiness says; a message sent while signed out, then an error that names
// the missing sign-in, whose link opens the account view; back in the chat,
// the notice's link opens it too.
const chat = {};
if (navLink("对话")) {
  navLink("对话").click();
  const errorLink = () => document.querySelector(".chat-error .chat-error-link");
  const noticeLink = () => document.querySelector(".chat-signin-notice a");
  await waitFor(() => !!noticeLink(), 5000);
  chat.notice = text(".chat-signin-notice");
  chat.noticeLink = noticeLink() ? noticeLink().textContent : null;
  const box = document.querySelector(".chat-composer textarea");
  box.value = "你好";
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送");
  await waitFor(() => !!document.querySelector(".chat-error"), 10000);
  chat.turnErrors = [...document.querySelectorAll(".chat-error-message")].map((e) => e.textContent);
  const active = document.querySelector(".chat-sessions li button.active");
  const sessionId = active ? active.title : null;
  bridge.__dispatch("runtime:event", JSON.stringify({
    eventType: "runtime:checkpoint", sessionId, taskId: null, runtimeId: null, parentRuntimeId: null,
    payload: { checkpointType: "chat.error", summary: "chat execution failed",
               payload: { message: "请先登录官方账号", errorCode: "official_auth_required" } },
    timestamp: Date.now() }));
  await waitFor(() => !!errorLink(), 5000);
  chat.link = errorLink() ? errorLink().textContent : null;
  if (errorLink()) errorLink().click();
  await waitFor(() => !!document.querySelector("main .account"), 5000);
  chat.hash = location.hash;
  chat.accountShown = !!document.querySelector("main .account");
  navLink("对话").click();
  await waitFor(() => !!noticeLink(), 5000);
  if (noticeLink()) noticeLink().click();
  await waitFor(() => !!document.querySelector("main .account"), 5000);
  chat.noticeHash = location.hash;
  chat.noticeAccountShown = !!document.querySelector("main .account");
}
const account = {};
if (views) {
  if (!document.querySelector("main .account")) navLink("账号").click();
  await waitFor(() => text(".account-status") === "状态：未登录", 5000);
  account.before = text(".account-status");
  const notice = (section) => text(`.account-${section} .account-notice`);
  // The address: a LAN http address is refused; the stored one saves.
  const addressBox = () => document.querySelector('main [aria-label="服务地址"]');
  await waitFor(() => !!addressBox() && addressBox().value !== "", 5000);
  const stored = addressBox() ? addressBox().value : "";
  account.storedAddress = stored;
  type("服务地址", "http://192.168.1.10:8080");
  await press("保存地址");
  await waitFor(() => !!notice("address"), 5000);
  account.refusal = { text: notice("address"), error: !!document.querySelector(".account-address .account-notice.error"),
                      field: addressBox() ? addressBox().value : null };
  type("服务地址", stored);
  await press("保存地址");
  await waitFor(() => notice("address") === "服务地址已保存", 5000);
  account.saved = notice("address");
  // The code: asked for, a wrong one refused, the received one signs in.
  type("手机号", "13800138000");
  await press("获取验证码");
  await waitFor(() => !!notice("signin"), 10000);
  account.smsNotice = notice("signin");
  type("验证码", "000000");
  await press("登录");
  await waitFor(() => !!document.querySelector(".account-signin .account-notice.error"), 10000);
  account.wrongCode = notice("signin");
  // Leaving the view and coming back leaves the old refusal behind.
  if (navLink("对话")) {
    navLink("对话").click();
    await waitFor(() => !document.querySelector("main .account"), 5000);
    navLink("账号").click();
    await waitFor(() => !!document.querySelector(".account-signin"), 5000);
    account.wrongCodeAfterReturn = notice("signin");
    // The form starts empty again.
    type("手机号", "13800138000");
  }
  let received = "";
  for (let i = 0; i < 300 && received === ""; ++i) {
    const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://inbox/sms.txt" } }));
    received = file.ok && file.value && typeof file.value.previewText === "string" ? file.value.previewText.trim() : "";
    if (received === "") await sleep(100);
  }
  account.codeReceived = received !== "";
  type("验证码", received);
  await press("登录");
  await waitFor(() => !!document.querySelector(".account-name"), 15000);
  await waitFor(() => text(".account-points-value") !== null && text(".account-points-value") !== "—", 10000);
  await waitFor(() => document.querySelectorAll(".account-models li").length > 0, 10000);
  account.after = text(".account-status");
  account.name = text(".account-name");
  account.points = text(".account-points-value");
  account.models = [...document.querySelectorAll(".account-models li")].map((li) => li.textContent);
  account.realmDisabled = !!document.querySelector('main [aria-label="账号区"]:disabled');
  account.signInFormGone = !document.querySelector(".account-signin");
  account.notices = [...document.querySelectorAll(".account-notice.error")].map((n) => n.textContent);
  // A refresh is asked for; a key is created, its full text shown once
  // and current in the list; then the sign-out brings the form back.
  await press("刷新");
  await waitFor(() => !!notice("profile"), 5000);
  account.refreshNotice = notice("profile");
  const keyRows = () => [...document.querySelectorAll(".account-keys li")];
  await waitFor(() => keyRows().length > 0, 5000);
  account.keysBefore = keyRows().length;
  type("API Key 名称", "窗口 Key");
  await press("新建 API Key");
  await waitFor(() => !!document.querySelector(".account-full-key"), 10000);
  account.fullKey = text(".account-full-key");
  account.keysAfter = keyRows().length;
  account.currentKey = keyRows().filter((li) => li.classList.contains("current")).map((li) => li.querySelector(".account-key-name").textContent);
  account.listShowsFullKey = keyRows().some((li) => account.fullKey && li.textContent.includes(account.fullKey));
  await press("我已保存");
  account.fullKeyGone = await waitFor(() => !document.querySelector(".account-full-key"));
  // Signed in, the chat no longer asks for the sign-in.
  const signInNotice = () => !!document.querySelector(".chat-signin-notice");
  if (navLink("对话")) {
    navLink("对话").click();
    await waitFor(() => !!document.querySelector(".chat-composer"), 5000);
    chat.noticeSignedIn = !(await waitFor(() => !signInNotice(), 5000));
    navLink("账号").click();
    await waitFor(() => !!document.querySelector("main .account"), 5000);
  }
  await press("退出登录");
  await waitFor(() => text(".account-status") === "状态：未登录" && !!document.querySelector(".account-signin"), 10000);
  account.signedOut = text(".account-status");
  account.formBack = !!document.querySelector(".account-signin");
  account.realmOpen = !!document.querySelector('main [aria-label="账号区"]:enabled');
  // Signed out again, the chat asks for it again.
  if (navLink("对话")) {
    navLink("对话").click();
    chat.noticeSignedOut = await waitFor(() => !!document.querySelector(".chat-signin-notice"), 5000);
  }
}
return JSON.stringify({ bridge: true, views, chat, account });
