// The page check `--self-test=skills-no-bubblewrap`: the Skills view on a
// machine without a working bubblewrap, used as a person would. The test
// names a repository address and a folder in the workspace file
// "skill-test.json" ({"repository", "pack"}).

// Opens "技能" and reads what the install form says about the missing tool;
// installs from the repository (refused: git cannot run) and reads the
// failure as shown, with what sits behind its 详情; then installs from the
// folder "pack", which needs no bubblewrap; then, with 技能 still open, makes
// a new space with the sidebar's 新建 → 创建空间 and switches back to 默认空间,
// and reads the view's notice again. Prints what each step showed.
// with: space_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 10000;
await waitFor(() => !!navLink("技能"), 5000);
if (!navLink("技能")) return JSON.stringify({ bridge: true, views: false });
const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://skill-test.json" } }));
const paths = file.ok && file.value && typeof file.value.previewText === "string" ? JSON.parse(file.value.previewText) : {};
const out = { bridge: true, views: true, pathsRead: typeof paths.pack === "string" };
const textOf = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
navLink("技能").click();
await waitFor(() => !!document.querySelector(".skills-view .skill-install"), 5000);
await waitFor(() => textOf(".skill-install .content-tools-missing").length > 0, 10000);
out.standing = textOf(".skills-view .content-tools-missing");
// A repository: git cannot run without the sandbox.
type("技能来源", paths.repository || "");
await press("安装");
await waitFor(() => !!document.querySelector(".skills-install-failure") || !!document.querySelector(".skills-notice.error"), 20000);
const failure = document.querySelector(".skills-install-failure");
out.failure = failure ? failure.querySelector("p").textContent : null;
const details = failure ? failure.querySelector("details") : null;
out.detailClosed = details ? !details.open : null;
out.detailHolds = details ? details.querySelector("pre").textContent.includes("应用任务沙箱不可用") : null;
// What reads in the view with 详情 closed: no git command line.
out.shownErrors = textOf(".skills-view .error").filter((t) => t !== out.failure);
out.gitShown = [...document.querySelectorAll(".skills-view p")].some((p) => /git /.test(p.textContent));
await photo("skills-no-bubblewrap", ".skill-install");
// A folder on this computer installs as ever.
type("技能来源", paths.pack || "");
await press("安装");
await waitFor(() => !!document.querySelector('.skill-row[data-skill="local-one"]'), 20000);
out.localInstalled = !!document.querySelector('.skill-row[data-skill="local-one"]');
out.localNotice = (document.querySelector(".skills-notice") || {}).textContent || null;
out.failureAfter = !!document.querySelector(".skills-install-failure");
// A space round trip with the view open: the install's line is of the
// space left, and is not shown once another space was entered.
followSpaceChanges();
await createSpaceNamed("第二空间", 1);
await backToDefaultSpace(2);
out.backInDefault = !!switcher() && switcher().value === "default";
await waitFor(() => !document.querySelector(".skills-notice"), 10000);
out.rowAfterSpaces = !!document.querySelector('.skill-row[data-skill="local-one"]');
out.noticeAfterSpaces = (document.querySelector(".skills-notice") || {}).textContent || null;
await photo("skills-notice-after-spaces", ".skills-view");
return JSON.stringify(out);
