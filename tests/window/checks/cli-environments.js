// The page check `--self-test=cli-environments`: 命令行's environments as a
// person reads them.

// Creates the workspace's environment in 命令行 (环境范围 → 工作区 →
// 创建环境) and reads each environment's row: its scope, the place it
// names and what that place says on hover; then the install form's choices
// of environment. Prints what it saw.
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("命令行"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open" };
try {
  navLink("命令行").click();
  await waitFor(() => !!field("环境范围"), 10000);
  out.step = "create";
  choose("环境范围", "工作区");
  await press("创建环境");
  await waitFor(() => text("main .cli-environments .cli-notice") === "已创建环境", 10000);
  await waitFor(() => !!document.querySelector("main .cli-environment"), 10000);
  out.rows = [...document.querySelectorAll("main .cli-environment")].map((row) => ({
    scope: text(".cli-status", row),
    place: text(".cli-environment-root", row),
    hover: row.querySelector(".cli-environment-root").title || null,
  }));
  const select = field("安装环境");
  out.installChoices = select ? [...select.options].map((o) => o.textContent) : null;
  await photo("cli-workspace-environment", "main .cli-environments");
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
