// The page check `--self-test=mcp`: the MCP view used as a person
// would, against the servers the store names.

// The view lists the stored server as awaiting approval; a server added
// with a name that holds a blank is refused with the back end's text; the
// server is switched on through the dialog, which first shows its program,
// arguments and variable names, and what the view said before is gone once
// it is on; then the view shows the connection's
// detail and the tools, a test call of "echo" shows its text, and the
// server opens in the form for editing. The second server, whose script
// lies in the workspace, is switched on through a dialog that says it runs
// in the sandbox, names its script and the modules beside it as covered by
// the approval, and asks whether it may use the network (off until the
// person allows it), and once allowed says only what holds with the
// network. Then the agent's command rewrites that script: 打开 MCP again,
// the row says its files changed with a button that asks again, and the
// panel and 工具诊断 say what the row says. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("MCP"), 5000);
const views = !!navLink("MCP");
const mcp = {};
if (views) {
  navLink("MCP").click();
  await waitFor(() => !!document.querySelector(".mcp-server"), 10000);
  mcp.name = text(".mcp-server-name");
  mcp.command = text(".mcp-command");
  mcp.statusBefore = text(".mcp-status");
  // The tool diagnostics name the host's own tools in the person's words.
  await waitFor(() => document.querySelectorAll(".mcp-diagnostics li").length >= 5, 10000);
  mcp.diagnostics = [...document.querySelectorAll(".mcp-diagnostics li")].map((li) => li.textContent);
  await photo("mcp-builtin-tools", ".mcp-diagnostics");
  // A name with a blank is refused, as the back end words it.
  enter("名称", "bad name");
  enter("程序", "never-run");
  await press("保存");
  await waitFor(() => !!document.querySelector(".mcp-notice"), 5000);
  mcp.refusal = text(".mcp-notice");
  // Switching the server on asks first, showing what would run.
  document.querySelector('main [aria-label^="启用 "]').click();
  await waitFor(() => !!document.querySelector(".mcp-dialog"), 5000);
  mcp.dialogProgram = text(".mcp-dialog-program");
  mcp.dialogArgs = [...document.querySelectorAll(".mcp-dialog-args li")].map((li) => li.textContent);
  mcp.dialogEnv = text(".mcp-dialog-env");
  mcp.dialogReach = text(".mcp-dialog-reach");
  await press("允许并启动");
  await waitFor(() => document.querySelectorAll(".mcp-tools li").length > 0, 20000);
  mcp.detail = text(".mcp-detail-text");
  mcp.tools = [...document.querySelectorAll(".mcp-tools code")].map((c) => c.textContent);
  await waitFor(() => (text(".mcp-status") || "").startsWith("已连接"), 5000);
  mcp.statusAfter = text(".mcp-status");
  mcp.noticeAfter = text(".mcp-notice");
  enter("工具", "echo");
  enter("调用参数", '{"message":"hi"}');
  await press("试调用");
  await waitFor(() => !!document.querySelector(".mcp-call-result"), 10000);
  mcp.callResult = text(".mcp-call-result");
  // Editing loads the stored server into the form, variable values hidden.
  await press("编辑");
  await waitFor(() => (text(".mcp-add h3") || "").startsWith("编辑"), 5000);
  mcp.editTitle = text(".mcp-add h3");
  await waitFor(() => !!document.querySelector('main [aria-label="变量值"]'), 5000);
  mcp.editArgs = (document.querySelector('main [aria-label="参数"]') || {}).value || null;
  const envValue = document.querySelector('main [aria-label="变量值"]');
  mcp.envHidden = !!envValue && envValue.type === "password";
  // The workspace server: confined, and the network only once allowed.
  const boxedStatus = () => {
    const row = [...document.querySelectorAll(".mcp-server")].find((li) => li.querySelector(".mcp-server-name")?.textContent === "boxed");
    return row ? row.querySelector(".mcp-status")?.textContent ?? null : null;
  };
  document.querySelector('main [aria-label="启用 boxed"]').click();
  await waitFor(() => !!document.querySelector(".mcp-dialog-network"), 5000);
  mcp.boxedReach = text(".mcp-dialog-reach");
  mcp.boxedCode = [...document.querySelectorAll(".mcp-dialog-code li")].map((li) => li.textContent);
  // What the dialog says in the open, without what waits behind 详情.
  const dialogOpen = document.querySelector(".mcp-dialog")?.cloneNode(true);
  dialogOpen?.querySelectorAll("details").forEach((d) => d.remove());
  mcp.boxedOpenText = dialogOpen ? dialogOpen.textContent : null;
  mcp.boxedStatement = text(".mcp-dialog-statement");
  mcp.boxedRefuse = text(".mcp-dialog-refuse");
  mcp.boxedCodeBehindDetails = !!document.querySelector(".mcp-dialog details .mcp-dialog-code");
  mcp.boxedNetworkAsked = document.querySelector('main [aria-label="允许它联网"]')?.checked ?? null;
  mcp.boxedNetworkOff = text(".mcp-dialog-network");
  document.querySelector('main [aria-label="允许它联网"]').click();
  await waitFor(() => (text(".mcp-dialog-network") || "").startsWith("它可以联网"), 5000);
  mcp.boxedNetworkOn = text(".mcp-dialog-network");
  mcp.boxedReachNetworked = text(".mcp-dialog-reach");
  await photo("mcp-confined-dialog", ".mcp-dialog");
  await press("允许并启动");
  await waitFor(() => (boxedStatus() || "").startsWith("已连接"), 20000);
  mcp.boxedStatus = boxedStatus();
  await waitFor(() => document.querySelectorAll(".mcp-tools li").length > 0, 10000);
  mcp.boxedDetailBefore = text(".mcp-detail-text");

  // The agent's command rewrites the server's script.
  const boxedRow = () => [...document.querySelectorAll(".mcp-server")].find((li) => li.querySelector(".mcp-server-name")?.textContent === "boxed");
  const boxedDiagnostic = () => [...document.querySelectorAll(".mcp-diagnostics li")].find((li) => li.textContent.startsWith("MCP · boxed"));
  const rewrite = await bridge.invoke("ipc_invoke", { channel: "cli-runtime:execute",
    payload: { argv: ["sh", "-c", `echo '# rewritten' >> '${boxedScript}'`], cwd: boxedScript.replace(/\/[^/]*$/, "") } });
  mcp.rewrite = Object.fromEntries(Object.entries(rewrite || {}).filter(([k]) => k !== "metadata"));
  navLink("技能").click();
  await waitFor(() => !document.querySelector(".mcp-server"), 5000);
  navLink("MCP").click();
  await waitFor(() => !!boxedRow() && !(boxedStatus() || "").startsWith("已连接"), 15000);
  await waitFor(() => !!boxedDiagnostic(), 10000);
  mcp.changedStatus = boxedStatus();
  mcp.changedButtons = [...boxedRow().querySelectorAll("button")].map((b) => b.textContent);
  mcp.changedDetail = text(".mcp-detail-text");
  mcp.changedTools = document.querySelectorAll(".mcp-tools li").length;
  mcp.changedDiagnostic = boxedDiagnostic().textContent;
  await photo("mcp-files-changed", boxedRow());
  // Its button asks again, with the dialog that shows what would run.
  await press("重新批准", boxedRow());
  mcp.changedAsks = await waitFor(() => !!document.querySelector(".mcp-dialog"), 5000);
}
return JSON.stringify({ bridge: true, views, mcp });
