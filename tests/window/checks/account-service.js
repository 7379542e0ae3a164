// The page check `--self-test=account-service`: the account view after its
// service address changed, as a person would find it.
// with: billing_helpers.js

// Signs in with the SMS code; types the second service's address (the
// workspace file "service-b.txt") into 服务地址 and saves it; reads the
// notice, the status and whether 刷新 and 退出登录 are still offered.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("账号"), 5000);
const views = !!navLink("账号");
if (!views) return JSON.stringify({ bridge: true, views });
const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://service-b.txt" } }));
const second = file.ok && file.value && typeof file.value.previewText === "string" ? file.value.previewText.trim() : "";
const out = { bridge: true, views, secondRead: second !== "" };
out.name = await billingSignIn();
out.statusBefore = text(".account-status");
type("服务地址", second);
await press("保存地址");
const notice = () => text(".account-address .account-notice");
await waitFor(() => !!notice() && text(".account-status") === "状态：未登录", 15000);
out.notice = notice();
out.status = text(".account-status");
out.refreshOffered = !!button("刷新");
out.signOutOffered = !!button("退出登录");
out.nameShown = !!document.querySelector(".account-name");
out.addressKept = field("服务地址") ? field("服务地址").value : null;
await photo("account-service-changed", ".account-address");
return JSON.stringify(out);
