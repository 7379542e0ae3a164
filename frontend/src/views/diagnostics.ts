// The 诊断 section of the logs view: what the back end answers right now,
// each row a real channel's or command's answer or its error text. Nothing
// here shows a secret: the settings appear only as a few plain facts, never
// as the settings object with its keys and tokens.
import { invoke, invokeChannel } from "../bridge";
import { members } from "./channel_call";
import { element, show } from "./dom";
import { readinessLine } from "./words";

interface Probe {
  label: string;
  run: () => Promise<unknown>;
  format?: (value: unknown) => string;
}

function settingsFacts(value: unknown): string {
  const settings = members(value);
  const text = (key: string) => (typeof settings[key] === "string" && settings[key] !== "" ? String(settings[key]) : "（未设置）");
  return [
    `工作区目录：${text("workspace_dir")}`,
    `对话模型：${text("model_name")}`,
    `详细调试日志：${settings.debug_log_enabled === true ? "开" : "关"}`,
    `设置项：${Object.keys(settings).length} 项`,
  ].join("\n");
}

function readinessFacts(value: unknown): string {
  const readiness = members(value);
  return [
    readinessLine(readiness),
    `来源：${show(readiness.sourceName ?? "")}  模型：${show(readiness.model ?? "")}`,
    `官方账号已登录：${readiness.officialLoggedIn === true ? "是" : "否"}`,
  ].join("\n");
}

const probes: Probe[] = [
  { label: "应用版本", run: () => invokeChannel("app:get-version") },
  { label: "模型就绪", run: () => invokeChannel("llm-readiness:get-state"), format: readinessFacts },
  { label: "设置", run: () => invokeChannel("db:get-settings"), format: settingsFacts },
  { label: "空间", run: () => invoke("spaces_list") },
];

export function renderDiagnostics(root: HTMLElement): void {
  const box = element("section");
  box.className = "diagnostics";
  box.append(element("h3", "诊断"));
  for (const probe of probes) {
    const row = element("section");
    row.className = "probe";
    const answer = element("pre", "…");
    row.append(element("h3", probe.label), answer);
    box.append(row);
    probe.run().then(
      (value) => { answer.textContent = (probe.format ?? show)(value); },
      (error) => { answer.textContent = show(error); answer.classList.add("error"); },
    );
  }
  root.append(box);
}
