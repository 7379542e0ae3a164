// The page check `--self-test=mcp-launch-names`: 启用 of a stored server
// whose script lies in a workspace folder with a name that reorders the text
// around it; reads the server's row, the launch dialog's program, arguments,
// statement and the notes on its code behind 详情, then cancels. Prints what
// it saw.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("MCP"), 5000);
if (!navLink("MCP")) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open" };
navLink("MCP").click();
await waitFor(() => !!document.querySelector('main [aria-label="启用 boxed"]'), 10000);
document.querySelector('main [aria-label="启用 boxed"]').click();
out.dialogShown = await waitFor(() => !!document.querySelector(".mcp-dialog-code"), 10000);
out.program = text(".mcp-dialog-program");
out.args = [...document.querySelectorAll(".mcp-dialog-args li")].map((li) => li.textContent);
out.code = [...document.querySelectorAll(".mcp-dialog-code li")].map((li) => li.textContent);
out.statement = text(".mcp-dialog-statement");
out.row = text(".mcp-command");
const details = document.querySelector(".mcp-dialog details");
if (details) details.open = true;
await photo("mcp-dialog-unseen-characters", ".mcp-dialog");
await press("取消", document.querySelector(".mcp-dialog"));
out.closed = await waitFor(() => !document.querySelector(".mcp-dialog"), 5000);
out.step = "done";
return JSON.stringify(out);
