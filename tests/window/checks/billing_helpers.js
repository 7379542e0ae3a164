// What the checks of the account view's service parts share (`billing`,
// `account-unavailable`): a sign-in by SMS code.

// Signs in with the SMS code the phone received (the workspace file
// "inbox/sms.txt", once it appears); the account's name once shown.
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
