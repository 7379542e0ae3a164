// The page check `--self-test=view-tops`: views reached from a view scrolled
// far down open at their top, title in sight.

// Opens each view of the walk once, then scrolls 命令行 to its end and opens 日志 from the sidebar, scrolls 日志 to
// its end and opens 设置, scrolls 设置 to its end and opens 漫步; there draws
// notes (too few in a new home) and follows the link 去知识库采集 once 知识库
// has been scrolled to its end before. Each view opened is read for how far
// it is scrolled and whether its title is in sight.
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("命令行"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start", opened: {} };
const main = document.querySelector("main");
const tall = () => main.scrollHeight > main.clientHeight + 100;
const heading = (title) => [...main.querySelectorAll("h2")].find((h) => h.textContent === title);
const toEnd = async () => {
  await waitFor(tall, 15000);
  main.scrollTop = main.scrollHeight;
  return main.scrollTop;
};
// How the view `title` opened: its scroll and whether its title is on screen.
const read = async (title) => {
  await waitFor(() => !!heading(title), 15000);
  const h = heading(title);
  const box = h ? h.getBoundingClientRect() : null;
  const frame = main.getBoundingClientRect();
  out.opened[title] = { scrollTop: main.scrollTop, titleInSight: !!box && box.top >= frame.top && box.bottom <= frame.bottom };
};
const steps = async () => {
  // Each view seen once before: the walk below comes back to them.
  for (const title of ["命令行", "日志", "设置", "知识库", "漫步"]) {
    navLink(title).click();
    await waitFor(() => main.childElementCount > 0 && (title === "命令行" || !!heading(title)), 15000);
  }
  out.step = "命令行";
  navLink("命令行").click();
  out.cliScrolled = (await toEnd()) > 0;
  out.step = "日志";
  navLink("日志").click();
  await read("日志");
  out.logsScrolled = (await toEnd()) > 0;
  out.step = "设置";
  navLink("设置").click();
  await read("设置");

  // 知识库 seen once and left scrolled to its end (as far as it reaches).
  out.step = "知识库";
  navLink("知识库").click();
  await waitFor(() => !!heading("知识库"), 15000);
  main.scrollTop = main.scrollHeight;
  out.step = "漫步";
  navLink("设置").click();
  await waitFor(() => !!heading("设置"), 15000);
  await toEnd();
  navLink("漫步").click();
  await read("漫步");
  await press("随机抽取素材");
  await waitFor(() => !!document.querySelector("main .wander-too-few a"), 15000);
  main.scrollTop = main.scrollHeight;
  const link = document.querySelector("main .wander-too-few a");
  out.wanderLink = link ? link.textContent : null;
  if (link) link.click();
  await read("知识库");
  out.step = "done";
};
try {
  await steps();
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
