// Automation view: the work items, newest first, with a filter for those
// ready to run and the status of each one changed in place. A Torvane run the
// app recorded is named by its task, what started it and what it saved.
import { invokeChannel, listen } from "../bridge";
import { element, show } from "./dom";
import { millisText } from "./time_text";
import "./workspace_data.css";

interface WorkItem {
  id: string;
  title: string;
  summary: string | null;
  status: string;
  effectiveStatus: string;
  type: string;
  updatedAt: string;
  metadata?: Record<string, unknown>;
}

const statuses = ["pending", "ready", "in-progress", "blocked", "done"];
// The stored states and kinds of work items in the person's words; the
// stored value stays the select's value.
const statusWords: Record<string, string> = {
  pending: "待处理", ready: "可执行", "in-progress": "进行中", blocked: "受阻", done: "已完成",
  cancelled: "已取消", failed: "失败",
};
const typeWords: Record<string, string> = {
  "image-generation": "图片生成", "video-generation": "视频生成", "audio-generation": "语音生成",
  "voice-clone": "声音复刻", writing: "写作", research: "调研", task: "任务", automation: "自动化",
};
const statusWord = (status: string) => statusWords[status] ?? status;

// What started a Torvane run, and the files it saved, in the person's words.
const runSourceWords: Record<string, string> = {
  "scheduled-task": "定时任务", "long-cycle-task": "长周期任务", "scheduler-execution": "调度任务",
  "runner-run-now": "立即运行",
};
const artifactWords: Record<string, string> = {
  "run-log": "运行日志", retro: "复盘笔记", "image-prompts": "配图提示包", manuscript: "文案包稿件",
};

interface Shown { title: string; kind: string; summary: string | null }

// A work item as its row shows it: a Torvane run the app recorded by the
// task's name, what started it and what it saved; any other as it is.
function shownItem(item: WorkItem): Shown {
  const metadata = item.metadata ?? {};
  const source = typeof metadata.source === "string" ? metadata.source : "";
  if (item.type !== "automation" || source === "") {
    return { title: item.title, kind: typeWords[item.type] ?? item.type, summary: item.summary };
  }
  const given = typeof metadata.title === "string" ? metadata.title.trim() : "";
  const started = runSourceWords[source] ?? "自动运行";
  const saved = (Array.isArray(metadata.artifacts) ? metadata.artifacts : [])
    .map((entry) => (entry !== null && typeof entry === "object" ? (entry as Record<string, unknown>).kind : ""))
    .filter((kind): kind is string => typeof kind === "string" && kind !== "")
    .map((kind) => artifactWords[kind] ?? "文件");
  const done = item.effectiveStatus === "done";
  const summary = done
    ? (saved.length > 0 ? `Torvane 已运行完成，保存了${[...new Set(saved)].join("、")}` : "Torvane 已运行完成")
    : item.summary;
  return { title: given !== "" && given !== "Torvane" ? given : `Torvane ${started}`, kind: started, summary };
}

function timeText(millis: string): string {
  return millisText(millis);
}

export function renderAutomation(root: HTMLElement): () => void {
  root.replaceChildren(element("h2", "自动化"));
  const bar = element("div");
  const readyRow = element("label");
  const readyOnly = element("input");
  readyOnly.type = "checkbox";
  readyRow.append(readyOnly, element("span", "只看可执行"));
  const refresh = element("button", "刷新");
  bar.append(readyRow, refresh);
  const message = element("p");
  message.className = "muted";
  const list = element("ul");
  list.className = "work-list";
  root.append(bar, message, list);

  const fail = (error: unknown) => {
    message.textContent = show(error);
    message.className = "error";
  };

  const load = () => {
    invokeChannel(readyOnly.checked ? "work:ready" : "work:list").then((value) => {
      const items = (value as WorkItem[]) ?? [];
      list.replaceChildren();
      if (items.length === 0) list.append(element("li", "（没有工作项）"));
      for (const item of items) {
        const row = element("li");
        const shown = shownItem(item);
        const head = element("strong", shown.title);
        const info = element("span", `${shown.kind} · ${statusWord(item.effectiveStatus)} · ${timeText(item.updatedAt)}`);
        info.className = "muted";
        const status = element("select");
        status.setAttribute("aria-label", "状态");
        for (const name of new Set([...statuses, item.status])) {
          const option = element("option", statusWord(name));
          option.value = name;
          option.selected = name === item.status;
          status.append(option);
        }
        status.addEventListener("change", () => {
          invokeChannel("work:update", { id: item.id, status: status.value }).then((answer) => {
            const result = answer as { success?: boolean; error?: string };
            if (result?.success === false) fail(result.error);
            load();
          }, fail);
        });
        row.append(head, info, status);
        if (shown.summary) row.append(element("p", shown.summary));
        list.append(row);
      }
    }, fail);
  };
  readyOnly.addEventListener("change", load);
  refresh.addEventListener("click", load);
  load();
  // The items are the active space's: another space brings its own.
  return listen("space:changed", load);
}
