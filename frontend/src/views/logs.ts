// Logs view: the logging status, the newest log lines, the pending
// diagnostic reports, exporting a report bundle, and the 诊断 probes.
import { invokeChannel } from "../bridge";
import { members } from "./channel_call";
import { renderDiagnostics } from "./diagnostics";
import { element, show } from "./dom";
import { millisText } from "./time_text";
import "./logs.css";

function section(root: HTMLElement, title: string, body: HTMLElement): HTMLElement {
  const box = element("section");
  box.className = "probe";
  body.textContent = "…";
  box.append(element("h3", title), body);
  root.append(box);
  return body;
}

function fill(target: HTMLElement, request: Promise<unknown>, draw: (value: unknown) => void): void {
  target.classList.remove("error");
  request.then(draw, (error) => {
    target.replaceChildren(show(error));
    target.classList.add("error");
  });
}

const yesNo = (value: unknown, yes: string, no: string) => (value === true ? yes : no);
const pathOf = (value: unknown) => (typeof value === "string" && value !== "" ? value : "—");

// The logging status as named lines, in the person's words.
function drawStatus(target: HTMLElement, value: unknown): void {
  const s = members(value);
  const lines: [string, string][] = [
    ["日志记录", yesNo(s.enabled, "开启", "关闭")],
    ["详细调试日志", yesNo(s.debugVerboseEnabled, "开启", "关闭")],
    ["日志文件夹", pathOf(s.logDirectory)],
    ["诊断报告文件夹", pathOf(s.reportDirectory)],
    ["待处理报告", `${typeof s.pendingCount === "number" ? s.pendingCount : 0} 份`],
    ["上次退出", yesNo(s.previousUncleanShutdown, "未正常退出", "正常")],
    ["保留天数", typeof s.retentionDays === "number" ? `${s.retentionDays} 天` : "—"],
    ["单个日志文件上限", typeof s.maxFileMb === "number" ? `${s.maxFileMb} MB` : "—"],
    ["报告上传", s.uploadConfigured === true ? `已配置（${pathOf(s.uploadEndpoint)}）` : "未配置"],
  ];
  const list = element("dl");
  list.className = "logs-status";
  for (const [name, text] of lines) list.append(element("dt", name), element("dd", text));
  target.replaceChildren(list);
}

// A log line "<ms> | <text>" with its time as the local clock.
function lineText(line: unknown): string {
  const text = show(line);
  const bar = text.indexOf(" | ");
  return bar > 0 ? `${millisText(text.slice(0, bar))} | ${text.slice(bar + 3)}` : text;
}

function drawRecent(target: HTMLElement, value: unknown): void {
  const lines = Array.isArray(members(value).lines) ? (members(value).lines as unknown[]) : [];
  target.replaceChildren(lines.length === 0 ? "（没有日志）" : lines.map(lineText).join("\n"));
}

const triggerWords: Record<string, string> = { "manual-export": "手动导出", crash: "崩溃", "unclean-shutdown": "未正常退出" };

function drawReports(target: HTMLElement, value: unknown): void {
  const reports = Array.isArray(value) ? value.map(members) : [];
  if (reports.length === 0) {
    target.replaceChildren("（没有待处理的报告）");
    return;
  }
  const list = element("ul");
  list.className = "logs-reports";
  for (const report of reports) {
    const row = element("li");
    const trigger = typeof report.trigger === "string" ? triggerWords[report.trigger] ?? report.trigger : "";
    row.append(element("span", millisText(show(report.createdAt ?? ""))), element("span", trigger),
               element("span", typeof report.summary === "string" ? report.summary : ""));
    list.append(row);
  }
  target.replaceChildren(list);
}

// What an action answered, as a sentence: the folder opened, the bundle written.
const opened = (value: unknown) => `已打开日志文件夹：${pathOf(members(value).path)}`;
const exported = (value: unknown) => `已导出诊断包：${pathOf(members(value).path)}`;

export function renderLogs(root: HTMLElement): void {
  root.replaceChildren(element("h2", "日志"));

  const actions = element("div");
  actions.className = "logs-actions";
  const openDir = element("button", "打开日志目录");
  const exportBundle = element("button", "导出诊断包");
  const refresh = element("button", "刷新");
  actions.append(refresh, openDir, exportBundle);
  const result = element("p");
  result.className = "muted logs-result";
  root.append(actions, result);

  const status = section(root, "日志状态", element("div"));
  const recent = section(root, "最近日志", element("pre"));
  const reports = section(root, "待处理报告", element("div"));

  const load = () => {
    fill(status, invokeChannel("logs:get-status"), (value) => drawStatus(status, value));
    fill(recent, invokeChannel("logs:get-recent", { limit: 200 }), (value) => drawRecent(recent, value));
    fill(reports, invokeChannel("logs:list-pending-reports"), (value) => drawReports(reports, value));
  };
  const report = (request: Promise<unknown>, resultText: (value: unknown) => string) => {
    result.className = "muted logs-result";
    result.textContent = "处理中…";
    request.then(
      (value) => { result.textContent = resultText(value); load(); },
      (error) => { result.textContent = show(error); result.className = "error logs-result"; },
    );
  };
  refresh.addEventListener("click", load);
  openDir.addEventListener("click", () => report(invokeChannel("logs:open-dir"), opened));
  exportBundle.addEventListener("click", () => report(invokeChannel("logs:export-bundle", {}), exported));
  load();
  renderDiagnostics(root);
}

