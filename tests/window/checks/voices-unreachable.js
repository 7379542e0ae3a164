// The page check `--self-test=voices-unreachable`: the tab 声音 of 生成
// with a voice service nobody answers at. Reads the failure line: one worded
// reason, and what the service call answered behind 详情.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("生成"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open" };
navLink("生成").click();
await waitFor(() => !!document.querySelector("main .generation-tabs"), 10000);
await press("声音", document.querySelector("main .generation-tabs"));
out.step = "failure";
await waitFor(() => !!document.querySelector("main .voices-remote-detail") || /出错|Failed/.test(text("main .voices-banner.error") || ""), 20000);
out.reason = text("main .voices-remote-reason");
out.detail = text("main .voices-remote-detail pre");
out.banner = text("main .voices-banner.error");
await photo("voices-service-unreachable", "main .voices-banner.error");
out.step = "done";
return JSON.stringify(out);
