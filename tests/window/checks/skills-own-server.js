// The page check `--self-test=skills-own-server`: a skill on the person's
// own git server installed from 技能's form, as a person would. The test
// names the server's addresses in the workspace file "skill-test.json"
// ({"http", "https", "ssh"}: the same repository by plain http, by https,
// which that server does not speak, and in git's ssh form).

// Opens "技能"; installs the ssh form (refused: another protocol) and
// reads the refusal and where it stands; the https address (let through,
// and git gets no repository there) and reads that line and its 详情; then
// the http address, which installs a skill listed off. Prints what each
// step showed, and every error line outside the form.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 10000;
await waitFor(() => !!navLink("技能"), 5000);
if (!navLink("技能")) return JSON.stringify({ bridge: true, views: false });
const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://skill-test.json" } }));
const paths = file.ok && file.value && typeof file.value.previewText === "string" ? JSON.parse(file.value.previewText) : {};
const out = { bridge: true, views: true, pathsRead: typeof paths.http === "string" };
const form = () => document.querySelector(".skills-view .skill-install");
const formLine = () => (form() && form().querySelector(".skill-install-notice")) || null;
const outsideErrors = () => [...document.querySelectorAll(".skills-view .error")]
  .filter((e) => !form() || !form().contains(e)).map((e) => e.textContent);
const row = (name) => document.querySelector(`.skill-row[data-skill="${name}"]`);
navLink("技能").click();
await waitFor(() => !!form(), 5000);
// git's ssh form: refused before anything is fetched.
type("技能来源", paths.ssh || "");
await press("安装");
await waitFor(() => !!formLine() && formLine().classList.contains("error"), 20000);
out.refusal = formLine() ? formLine().textContent : null;
out.refusalOutside = outsideErrors();
await photo("skills-own-server-refusal", ".skill-install");
// https to a server that speaks only http: let through, nothing fetched.
type("技能来源", paths.https || "");
await press("安装");
const failure = () => (form() && form().querySelector(".skills-install-failure")) || null;
await waitFor(() => !!failure(), 60000);
out.fetchFailure = failure() ? failure().querySelector("p").textContent : null;
out.fetchDetailClosed = failure() ? !failure().querySelector("details").open : null;
out.fetchDetailHolds = failure() ? /git /.test(failure().querySelector("pre").textContent) : null;
out.fetchLineGone = !formLine();
out.fetchOutside = outsideErrors();
// The person's own server over http: installed, switched off.
type("技能来源", paths.http || "");
await press("安装");
await waitFor(() => !!row("team-notes"), 60000);
await waitFor(() => !!formLine() && !formLine().classList.contains("error"), 10000);
out.installed = !!row("team-notes");
out.installedOff = row("team-notes") ? !row("team-notes").querySelector('input[type="checkbox"]').checked : null;
out.installLine = formLine() ? formLine().textContent : null;
out.failureAfter = !!failure();
out.installOutside = outsideErrors();
await photo("skills-own-server-installed", ".skill-install");
return JSON.stringify(out);
