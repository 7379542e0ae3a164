// The page check `--self-test=cli-install-local`: a package on this computer
// installed from 命令行 as a person would.

// Opens 命令行 and installs with 安装方式 python, 安装规格 `packagePath` (a
// folder of the workspace the test made) and 工具名称 `toolName`: the
// approval card comes, 批准 is clicked, and the install that was approved
// runs by itself; reads the progress, the summary and the notice the view
// shows once it has ended. With `runTool` set, the installed tool is then run
// from 运行 by its name alone (a card approved when one comes) and its
// output read. With `toWorkspace` set, 安装到 工作区 beside the line that
// says where the tool went installs it again there, its card approved, and
// that line is read again. With `askAfter` set, each of its python3 commands
// is run from 运行 and its card read and refused. Prints what it saw.
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("命令行"), 5000))) return JSON.stringify({ bridge: true, views: false });
pollMs = 50;
const out = { bridge: true, views: true, step: "open" };
try {
  navLink("命令行").click();
  await waitFor(() => !!field("安装方式"), 10000);
  out.step = "install";
  choose("安装方式", "python");
  type("安装规格", packagePath);
  type("工具名称", toolName);
  await press("安装");
  const cardOf = () => document.querySelector("main .cli-approval");
  out.cardShown = await waitFor(() => !!cardOf(), 20000);
  out.preview = cardOf() ? text(".cli-approval-command", cardOf()) : null;
  out.hint = cardOf() ? text(".cli-approval-refuse", cardOf()) : null;
  out.cardOpen = cardOf() ? [...cardOf().querySelectorAll("p, li")].map((n) => n.textContent).join("\n") : null;
  if (typeof cardPhoto !== "undefined") await photo(cardPhoto, cardOf());
  out.step = "approve";
  if (cardOf()) await press("批准", cardOf());
  out.cardGone = await waitFor(() => !cardOf(), 10000);
  // The approved install ends on its own: a line says how.
  const ended = () => [...document.querySelectorAll("main .cli-install-progress li")]
    .filter((li) => li.textContent.startsWith("安装结束：")).map((li) => li.textContent);
  const over = () => ended().some((line) => line !== "安装结束：等待你的批准");
  out.ended = await waitFor(over, 60000);
  await waitFor(() => !document.querySelector("main .cli-install button[disabled]"), 10000);
  out.progress = [...document.querySelectorAll("main .cli-install-progress li")].map((li) => li.textContent);
  out.summary = text("main .cli-install-summary");
  out.notice = text("main .cli-install .cli-notice");
  out.place = text("main .cli-install-place");
  if (typeof installPhoto !== "undefined") await photo(installPhoto, "main .cli-install");
  if (typeof runTool !== "undefined") {
    out.step = "run";
    type("程序", runTool);
    const status = () => text("main .cli-run-status");
    const settled = () => !!cardOf() || ["已完成", "失败", "已拒绝", "已取消"].includes(status());
    await press("运行");
    await waitFor(settled, 30000);
    if (cardOf()) {
      await press("批准", cardOf());
      await waitFor(() => !cardOf(), 10000);
      await press("运行");
    }
    await waitFor(() => ["已完成", "失败"].includes(status()), 30000);
    out.runStatus = status();
    out.runOutput = text("main .cli-run-output");
    if (typeof runPhoto !== "undefined") await photo(runPhoto, "main .cli-run");
  }
  if (typeof toWorkspace !== "undefined") {
    out.step = "to-workspace";
    const before = document.querySelectorAll("main .cli-install-progress li").length;
    await press("安装到 工作区", document.querySelector("main .cli-install-place"));
    const restarted = () => !document.querySelector("main .cli-install-place") ||
      document.querySelectorAll("main .cli-install-progress li").length !== before;
    await waitFor(restarted, 20000);
    await waitFor(() => !!cardOf() || over(), 30000);
    if (cardOf()) {
      await press("批准", cardOf());
      await waitFor(() => !cardOf(), 10000);
    }
    await waitFor(() => over() && !!document.querySelector("main .cli-install-place"), 60000);
    out.placeThere = text("main .cli-install-place");
    if (typeof placePhoto !== "undefined") await photo(placePhoto, "main .cli-install");
  }
  if (typeof askAfter !== "undefined") {
    // Commands run from 运行 with the tool now in the workspace environment
    // (python3 with the arguments and folder of each), each asking for the
    // network: what its card says and offers, then refused.
    out.step = "ask";
    out.asked = [];
    for (const ask of askAfter) {
      type("程序", "python3");
      type("参数（每行一个）", ask.args.join("\n"));
      type("工作目录", ask.cwd);
      await press("运行");
      const shown = await waitFor(() => !!cardOf(), 30000);
      const card = cardOf();
      out.asked.push({
        shown,
        statement: card ? text(".cli-approval-statement", card) : null,
        scopes: card ? [...card.querySelectorAll(".cli-approval-scopes label")].map((l) => l.textContent) : [],
      });
      if (card && typeof ask.photo !== "undefined") await photo(ask.photo, card);
      if (card) {
        await press("拒绝", card);
        await waitFor(() => !cardOf(), 10000);
      }
    }
  }
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
