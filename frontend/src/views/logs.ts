// Logs view: the logging status, the newest log lines, the pending
// diagnostic reports, exporting a report bundle, and the 诊断 probes.
import { invokeChannel } from "../bridge";
import { renderDiagnostics } from "./diagnostics";
import { element, show } from "./dom";

function section(root: HTMLElement, title: string): HTMLPreElement {
  const box = element("section");
  box.className = "probe";
  const body = element("pre", "…");
  box.append(element("h3", title), body);
  root.append(box);
  return body;
}

function fill(target: HTMLPreElement, request: Promise<unknown>, format: (value: unknown) => string = show): void {
  target.classList.remove("error");
  request.then(
    (value) => { target.textContent = format(value); },
    (error) => { target.textContent = show(error); target.classList.add("error"); },
  );
}

export function renderLogs(root: HTMLElement): void {
  root.replaceChildren(element("h2", "日志"));

  const actions = element("div");
  const openDir = element("button", "打开日志目录");
  const exportBundle = element("button", "导出诊断包");
  const refresh = element("button", "刷新");
  actions.append(refresh, openDir, exportBundle);
  const result = element("p");
  result.className = "muted";
  root.append(actions, result);

  const status = section(root, "日志状态");
  const recent = section(root, "最近日志");
  const reports = section(root, "待处理报告");

  const load = () => {
    fill(status, invokeChannel("logs:get-status"));
    fill(recent, invokeChannel("logs:get-recent", { limit: 200 }), (value) => {
      const lines = (value as { lines?: unknown[] }).lines ?? [];
      return lines.length === 0 ? "（没有日志）" : lines.map(show).join("\n");
    });
    fill(reports, invokeChannel("logs:list-pending-reports"));
  };
  const report = (request: Promise<unknown>) => {
    result.className = "muted";
    request.then(
      (value) => { result.textContent = show(value); load(); },
      (error) => { result.textContent = show(error); result.className = "error"; },
    );
  };
  refresh.addEventListener("click", load);
  openDir.addEventListener("click", () => report(invokeChannel("logs:open-dir")));
  exportBundle.addEventListener("click", () => report(invokeChannel("logs:export-bundle", {})));
  load();
  renderDiagnostics(root);
}
