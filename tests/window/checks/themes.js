// The page check `--self-test=themes`: every view in the dark and
// the light theme, its text measured against what it is drawn on.

// For each theme and each view of the sidebar: opens the view, waits for it
// to settle and measures every visible text (and every field's value)
// against the colour behind it, the view's own parts and, where a part only
// shows with state the home does not have (an approval card, a command's
// output and its state pills, a team's status pill, a failed turn), a copy
// of that part's markup beside the view. A text whose contrast is below
// 4.5:1 (WCAG AA) is listed with its view, theme, colours and ratio.
//
// When the workspace holds "screens/wanted.txt", each view in each theme
// also waits to be photographed: it says "scope=screens event=<view>-<theme>"
// through "debug:ui-log" and goes on once "screens/<view>-<theme>.done.txt" is
// there (how scripts take the screenshots of every view).
await waitFor(() => !!navLink("对话"), 5000);
if (!navLink("对话")) return JSON.stringify({ bridge: !!bridge, views: false });
const out = { bridge: !!bridge, views: true, visited: {}, measured: {}, failures: [] };
const exists = async (path) => {
  const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: `workspace://${path}` } }));
  return file.ok && !!file.value && typeof file.value.previewText === "string";
};
const photographed = await exists("screens/wanted.txt");
out.photographed = photographed;

const parse = (value) => {
  const m = /rgba?\(([^)]+)\)/.exec(value || "");
  if (!m) return [0, 0, 0, 0];
  const parts = m[1].split(/[ ,\/]+/).filter(Boolean).map(Number);
  return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
};
const over = (top, below) => {
  const a = top[3];
  return [0, 1, 2].map((i) => top[i] * a + below[i] * (1 - a)).concat([1]);
};
const luminance = (c) => {
  const lin = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
};
const ratio = (a, b) => {
  const la = luminance(a), lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
};
// The colour behind an element: its own background and its ancestors',
// laid over each other down to the first opaque one.
const backgroundOf = (element) => {
  const layers = [];
  for (let e = element; e; e = e.parentElement) {
    const c = parse(getComputedStyle(e).backgroundColor);
    if (c[3] > 0) layers.push(c);
    if (c[3] >= 1) break;
  }
  let colour = [255, 255, 255, 1];
  for (let i = layers.length - 1; i >= 0; --i) colour = over(layers[i], colour);
  return colour;
};
const opacityOf = (element) => {
  let o = 1;
  for (let e = element; e; e = e.parentElement) o *= Number(getComputedStyle(e).opacity || 1);
  return o;
};
const fields = "input:not([type=checkbox]):not([type=radio]):not([type=range]):not([type=file]):not([type=hidden]):not([type=color]), select, textarea";
const measured = (element) => {
  if (!element.getClientRects().length) return false;
  if (element.closest("[disabled], :disabled, option, svg, iframe, canvas, .richpost-page, .richpost-stage")) return false;
  if (getComputedStyle(element).visibility === "hidden") return false;
  if (element.matches(fields)) return true;
  return [...element.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== "");
};
const measure = (root, view, theme) => {
  let count = 0;
  for (const element of root.querySelectorAll("*")) {
    if (!measured(element)) continue;
    count += 1;
    const style = getComputedStyle(element);
    const back = backgroundOf(element);
    const fore = parse(style.color);
    fore[3] *= opacityOf(element);
    const seen = over(fore, back);
    const r = ratio(seen, back);
    if (r < 4.5) {
      const words = element.matches(fields) ? (element.value || element.getAttribute("aria-label") || "") : element.textContent;
      out.failures.push({ view, theme, part: element.className || element.tagName.toLowerCase(),
        text: words.trim().slice(0, 40), color: style.color, background: `rgb(${back.slice(0, 3).map(Math.round).join(", ")})`,
        ratio: Math.round(r * 100) / 100 });
    }
  }
  return count;
};
// Parts that show only with state this home does not have, as their views draw them.
const h = (tag, cls, children = []) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  for (const c of [].concat(children)) e.append(c);
  return e;
};
const specimens = {
  "对话": () => h("div", "chat", [h("div", "chat-main", [h("div", "chat-transcript-items", [
    h("div", "chat-message user", "用户的问题"), h("div", "chat-message assistant", "回答"),
    h("div", "chat-tool failed", [h("div", "chat-tool-head", "命令行"), h("div", "chat-tool-summary", [h("span", "chat-tool-target", "ls"), h("span", "muted", "失败")]),
      h("p", "chat-shell-escalation", "需要写入工作区以外的位置"), h("details", "", [h("summary", "", "原始结果")]),
      h("div", "chat-tool-error error", [h("span", "chat-tool-error-words", "调用没有完成"),
        h("details", "chat-tool-error-detail", [h("summary", "", "详情")])])]),
    h("div", "chat-approval", [h("p", "", "命令需要你的批准"), h("div", "chat-actions", [h("button", "approve", "批准"), h("button", "reject", "拒绝")])]),
    h("div", "chat-error", [h("div", "", "连接失败：无法连接到模型服务"), h("div", "chat-error-hint muted", "检查网络后重试"), h("a", "chat-error-link", "去账号")]),
    h("div", "chat-citations", [h("button", "chat-citation", "引用 1"), h("button", "chat-citation active", "引用 2")]),
  ])])]),
  "命令行": () => h("div", "cli", [
    h("div", "cli-approval", [h("h4", "", "命令需要额外权限"), h("pre", "cli-approval-command", "git push origin main"),
      h("div", "cli-approval-scopes", [h("label", "", "仅这一次")]), h("p", "muted", "等待你的决定")]),
    h("pre", "cli-run-output", "total 0\ndrwxr-xr-x 2 user user 40 ."),
    h("ul", "", [h("li", "cli-tool", [h("span", "", "git"), h("span", "cli-status", "已完成"), h("span", "cli-status", "就绪")]),
      h("li", "cli-tool", [h("span", "", "node"), h("span", "cli-tool-mark", "命令环境"),
        h("span", "cli-tool-mark muted", "最近使用 2027/1/2 14:58:07"), h("span", "muted cli-tool-count", "显示 1 / 500 个")])]),
    h("p", "cli-notice error", "命令没有运行"), h("p", "cli-notice muted", "没有运行记录")]),
  "团队": () => h("div", "team", [h("ul", "", [h("li", "team-member", [h("span", "", "审阅者"), h("span", "team-status", "进行中")]),
    h("li", "team-docket", [h("span", "", "验收完成声明"), h("span", "muted", "待决定")])]), h("p", "team-notice error", "没有保存")]),
  "平台账号": () => h("div", "platform-accounts", [h("div", "pa-main", [h("section", "pa-detail", [
    h("ul", "pa-posts", [h("li", "pa-post", [h("span", "pa-post-title", "一段视频"), h("span", "pa-muted", "2026/1/1"),
      h("span", "pa-transcript pending", "等待转写")]), h("li", "pa-post", [h("span", "pa-post-title", "另一段"),
      h("span", "pa-transcript failed", "转写失败")]), h("li", "pa-post", [h("span", "pa-post-title", "第三段"),
      h("span", "pa-transcript ready", "已就绪")])]),
    h("pre", "pa-text", "# 创作者画像"), h("ul", "pa-candidates", [h("li", "", [h("span", "pa-kind", "tone"), "语气轻松",
      h("span", "pa-synced on", "已写入记忆")]), h("li", "", [h("span", "pa-synced", "待写入")])]),
    h("p", "pa-notice error", "账号档案不存在"), h("span", "pa-bound", "已绑定 @小鹿")])])]),
  "定时任务": () => h("table", "scheduler-jobs", [h("tbody", "", [h("tr", "scheduler-job selected", [h("td", "", "每日巡检"), h("td", "", "空闲")])])]),
  "任务与运行": () => h("div", "runs", [h("ul", "runs-list", [h("li", "runs-item selected", [h("span", "status-completed", "已完成"),
    h("span", "status-failed", "失败"), h("span", "status-cancelled", "已取消")])]), h("p", "runs-notice error", "取消失败")]),
  "生成": () => h("div", "media-jobs", [h("p", "media-jobs-banner", "生成任务运行时未启动，排队的任务不会执行。"),
    h("ul", "media-jobs-list", [h("li", "media-jobs-row selected", [h("span", "media-jobs-status status-completed", "已完成"),
      h("span", "media-jobs-title", "图片生成 · 3 张"), h("div", "media-jobs-latest", "已生成 1/3 张")]),
      h("li", "media-jobs-row", [h("span", "media-jobs-status status-failed", "失败"),
        h("div", "media-jobs-latest error", "任务失败：provider refused"), h("span", "media-jobs-status status-cancelled", "已取消")])]),
    h("div", "voices-recorder", [h("div", "voices-recorder-row", [h("span", "voices-recording-dot", ""), h("span", "", "正在录音"),
      h("span", "voices-recording-time", "00:03"), h("span", "voices-recorder-missing muted", "未检测到可用麦克风设备")]),
      h("p", "voices-notice-record error", "录音失败：录音未采集到有效音频"),
      h("p", "voices-notice-record muted", "录音已保存为样本：media/voice-samples/zarvo-audio-1.wav")])]),
  "知识库": () => h("div", "knowledge", [h("p", "content-tools-missing", "没有可用的 bubblewrap，PDF 的文字无法读取。"),
    h("ul", "knowledge-list", [h("li", "knowledge-source unread", [h("span", "knowledge-source-name", "旧文件夹"),
      h("div", "knowledge-not-read", [h("span", "knowledge-not-read-reason", "这个文件夹是旧版本添加的，需要你确认后才会读取"),
        h("button", "", "确认读取")])]), h("li", "knowledge-scope not_read", [h("span", "knowledge-scope-status", "未读取")]),
      h("li", "knowledge-source", [h("span", "knowledge-source-name", "论文"),
        h("p", "knowledge-partly-read", "其中的 PDF 没有读取：缺少可用的 bubblewrap")])]),
    h("p", "knowledge-notice knowledge-source-removed muted", "已移除文档源“旧文件夹”")]),
  "媒体库": () => h("div", "media-library", [h("p", "content-tools-missing", "没有可用的 bubblewrap，视频无法生成预览图。")]),
  "稿件": () => h("div", "manuscripts", [h("div", "manuscript-conflict", [h("p", "", "文件在别处改过"), h("span", "manuscript-dirty", "未保存"),
    h("div", "diff-added", "+ 新的一行"), h("div", "diff-removed", "- 旧的一行")]), h("p", "manuscripts-notice error", "没有保存")]),
};
const settleView = async () => {
  await sleep(600);
  await waitFor(() => !document.querySelector("main .busy, main [aria-busy=true]"), 3000);
};
const titles = [...document.querySelectorAll("nav > button")].map((b) => b.textContent);
for (const theme of ["dark", "light"]) {
  document.documentElement.dataset.theme = theme;
  out.visited[theme] = [];
  out.measured[theme] = 0;
  for (const title of titles) {
    const link = navLink(title);
    if (!link) continue;
    link.click();
    await settleView();
    if (title === "定时任务") {
      const row = document.querySelector("main .scheduler-job");
      if (row && button("历史", row)) { button("历史", row).click(); await sleep(300); }
    }
    const main = document.querySelector("main");
    if (photographed) {
      const name = `${title.replace(/\s+/g, "")}-${theme}`;
      await settle(bridge.invoke("ipc_send", { channel: "debug:ui-log", payload: { scope: "screens", event: name, payload: "" } }));
      for (let i = 0; i < 100 && !(await exists(`screens/${name}.done.txt`)); ++i) await sleep(100);
    }
    const spare = specimens[title] ? h("div", "themes-specimens", specimens[title]()) : null;
    if (spare) main.append(spare);
    out.measured[theme] += measure(document.querySelector("nav"), title, theme) + measure(main, title, theme);
    out.visited[theme].push(title);
    if (spare) spare.remove();
  }
}
out.failures = out.failures.slice(0, 60);
return JSON.stringify(out);
