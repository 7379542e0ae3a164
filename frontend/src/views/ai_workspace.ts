// AI workspace view: the "Session records" panel, which lists a session's
// transcript records, checkpoints and tool results as the runtime stored them.
import { invokeChannel } from "../bridge";
import "./ai_workspace.css";
import { element, show } from "./dom";
import { localDateTime } from "./time_text";

interface Listing {
  channel: string;
  title: string;
  body: HTMLPreElement;
}

function listing(root: HTMLElement, channel: string, title: string): Listing {
  const box = element("section");
  const body = element("pre", "…");
  box.append(element("h3", title), body);
  root.append(box);
  return { channel, title, body };
}

function field(label: string, input: HTMLInputElement): HTMLLabelElement {
  const row = element("label");
  // A switch reads as a box with its words after it.
  row.className = input.type === "checkbox" ? "field ai-workspace-check" : "field";
  if (input.type === "checkbox") row.append(input, element("span", label));
  else row.append(element("span", label), input);
  return row;
}

// One line per record: its time, its kind and its text.
function recordLine(record: Record<string, unknown>): string {
  const time = typeof record.createdAt === "number" ? localDateTime(record.createdAt) : "";
  const kind = record.recordType ?? record.checkpointType ?? record.toolName ?? "";
  const text = record.content ?? record.summary ?? record.summaryText ?? record.resultText ?? "";
  return `${time}  ${show(kind)}  ${show(text)}`;
}

function renderSessionRecords(root: HTMLElement): void {
  const panel = element("section");
  panel.append(element("h3", "会话记录"));
  const sessionId = element("input");
  sessionId.type = "text";
  sessionId.placeholder = "会话 ID";
  const children = element("input");
  children.type = "checkbox";
  const limit = element("input");
  limit.type = "number";
  limit.min = "0";
  limit.value = "50";
  const load = element("button", "读取");
  const form = element("form");
  form.className = "ai-workspace-form";
  form.append(field("会话 ID", sessionId), field("包含子会话", children), field("条数上限", limit), load);
  panel.append(form);
  root.append(panel);

  const listings = [
    listing(root, "runtime:get-trace", "对话记录"),
    listing(root, "runtime:get-checkpoints", "检查点"),
    listing(root, "runtime:get-tool-results", "工具结果"),
  ];

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const payload: Record<string, unknown> = {
      sessionId: sessionId.value.trim(),
      includeChildSessions: children.checked,
    };
    const count = Number.parseInt(limit.value, 10);
    if (Number.isInteger(count) && count >= 0) payload.limit = count;
    for (const item of listings) {
      item.body.classList.remove("error");
      item.body.textContent = "…";
      invokeChannel(item.channel, payload).then(
        (value) => {
          const records = Array.isArray(value) ? (value as Record<string, unknown>[]) : [];
          item.body.textContent = records.length === 0 ? "（没有记录）" : records.map(recordLine).join("\n");
        },
        (error) => {
          item.body.textContent = show(error);
          item.body.classList.add("error");
        },
      );
    }
  });
}

export function renderAiWorkspace(root: HTMLElement): void {
  root.replaceChildren(element("h2", "AI 工作区"));
  renderSessionRecords(root);
}
