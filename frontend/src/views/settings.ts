// Settings view: reads "db:get-settings", saves changed fields through
// "db:save-settings", and shows the model routes and readiness from
// "ai-model-manager:snapshot", the trusted links at app folders, and the
// local assistant service's section.
import { invokeChannel, listen } from "../bridge";
import { renderDaemonSection } from "./assistant_daemon/daemon_section";
import { element, show } from "./dom";
import { renderTrustedLinksSection } from "./workspace/trusted_links_section";
import { modelUseWord, productNameWord, readinessLine, routeModeWord } from "./words";
import "./settings.css";

type Settings = Record<string, unknown>;

interface Field {
  key: string;
  label: string;
  kind: "text" | "checkbox";
}

const fields: Field[] = [
  { key: "model_name", label: "对话模型", kind: "text" },
  // The voice models a clone needs, which its failure names.
  { key: "voice_tts_model", label: "语音合成模型", kind: "text" },
  { key: "voice_clone_model", label: "声音复刻模型", kind: "text" },
  { key: "workspace_dir", label: "工作区目录", kind: "text" },
  { key: "debug_log_enabled", label: "详细调试日志", kind: "checkbox" },
];

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

// The clone model a speech model decides, as the back end's
// `voice_clone_model_for` derives it when settings are saved; null where the
// speech model leaves the clone model to the person.
export function voiceCloneModelFor(ttsModel: string): string | null {
  const tts = ttsModel.trim().replace(/[A-Z]/g, (c) => c.toLowerCase());
  if (tts.includes("cosyvoice")) return "cosyvoice-v3.5-plus-voice-clone";
  if (tts.startsWith("speech-") || tts.startsWith("speech_") || tts.includes("minimax")) return "minimax-voice-clone";
  return null;
}

// Where the speech model decides the clone model, the clone field shows that
// model, closed to typing, and says which speech model chose it; elsewhere
// it is the person's to type.
function followSpeechModel(tts: HTMLInputElement, clone: HTMLInputElement, storedClone: string): void {
  const note = element("small");
  note.className = "settings-derived muted";
  let typed = storedClone;
  const follow = () => {
    const decided = voiceCloneModelFor(tts.value);
    if (decided) {
      if (!clone.readOnly) typed = clone.value;
      clone.value = decided;
      clone.readOnly = true;
      note.textContent = `由语音合成模型“${tts.value.trim()}”选定`;
      if (!note.isConnected) clone.after(note);
    } else {
      if (clone.readOnly) clone.value = typed;
      clone.readOnly = false;
      note.remove();
    }
  };
  tts.addEventListener("input", follow);
  follow();
}

// What the stored settings hold for each saved text field that is not what
// was typed, in words; empty when every value was kept.
function droppedValues(changed: Settings, stored: Settings): string[] {
  const lines: string[] = [];
  for (const field of fields) {
    if (field.kind !== "text" || !(field.key in changed)) continue;
    const typed = textOf(changed[field.key]).trim();
    const kept = textOf(stored[field.key]).trim();
    if (typed === kept) continue;
    const decided = field.key === "voice_clone_model" ? voiceCloneModelFor(textOf(stored.voice_tts_model)) : null;
    const why = decided ? `（由语音合成模型“${textOf(stored.voice_tts_model).trim()}”选定）` : "";
    lines.push(`“${field.label}”存为“${kept || "空"}”${why}，不是填写的“${typed || "空"}”`);
  }
  return lines;
}

function renderForm(root: HTMLElement, settings: Settings, status: HTMLElement): void {
  const form = element("form");
  form.className = "settings-form";
  const inputs = new Map<string, HTMLInputElement>();
  for (const field of fields) {
    const row = element("label");
    row.className = field.kind === "checkbox" ? "field settings-check" : "field";
    const caption = element("span", field.label);
    const input = element("input");
    input.name = field.key;
    if (field.kind === "checkbox") {
      input.type = "checkbox";
      input.checked = settings[field.key] === true;
    } else {
      input.type = "text";
      const value = settings[field.key];
      input.value = typeof value === "string" ? value : "";
    }
    inputs.set(field.key, input);
    // A switch reads as a box with its words after it.
    if (field.kind === "checkbox") row.append(input, caption);
    else row.append(caption, input);
    if (field.key === "workspace_dir") {
      const pick = element("button", "选择…");
      pick.type = "button";
      pick.addEventListener("click", () => {
        invokeChannel("settings:pick-workspace-dir").then(
          (answer) => {
            const result = answer as { success?: boolean; path?: string | null };
            if (result.success && typeof result.path === "string") input.value = result.path;
          },
          (error) => { status.textContent = show(error); status.className = "error"; },
        );
      });
      const line = element("div");
      line.className = "settings-path";
      line.append(input, pick);
      row.append(line);
    }
    form.append(row);
  }
  followSpeechModel(inputs.get("voice_tts_model")!, inputs.get("voice_clone_model")!, textOf(settings.voice_clone_model));
  const save = element("button", "保存");
  save.type = "submit";
  form.append(save);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const changed: Settings = {};
    for (const field of fields) {
      const input = inputs.get(field.key)!;
      const value = field.kind === "checkbox" ? input.checked : input.value;
      const before = settings[field.key];
      if (field.kind === "checkbox" ? value !== (before === true) : value !== (typeof before === "string" ? before : "")) {
        changed[field.key] = value;
      }
    }
    status.textContent = "保存中…";
    status.className = "muted";
    // "已保存" only once the stored settings hold what was typed; a value
    // the save replaced is named with what it holds now.
    invokeChannel("db:save-settings", changed)
      .then(() => invokeChannel("db:get-settings"))
      .then(
        (answer) => {
          const stored = (answer && typeof answer === "object" ? answer : {}) as Settings;
          const dropped = droppedValues(changed, stored);
          status.textContent = dropped.length === 0 ? "已保存" : `已保存，但${dropped.join("；")}`;
          status.className = dropped.length === 0 ? "muted" : "error";
        },
        (error) => { status.textContent = show(error); status.className = "error"; },
      );
  });
  root.append(form);
}

function renderModels(root: HTMLElement): void {
  const section = element("section");
  section.className = "probe";
  section.append(element("h3", "模型配置"));
  const body = element("p", "…");
  section.append(body);
  root.append(section);
  invokeChannel("ai-model-manager:snapshot").then(
    (answer) => {
      const snapshot = answer as { readiness?: Record<string, unknown>; routes?: Array<Record<string, unknown>> };
      const readiness = snapshot.readiness ?? {};
      const facts = element("div");
      facts.className = "probe-facts";
      const source = productNameWord(show(readiness.sourceName ?? "")) || "—";
      const model = show(readiness.model ?? "") || "—";
      facts.append(element("p", readinessLine(readiness)), element("p", `来源：${source}　对话模型：${model}`));
      const routes = snapshot.routes ?? [];
      if (routes.length > 0) {
        const table = element("table");
        table.className = "probe-routes";
        const head = element("tr");
        for (const title of ["用途", "来源", "模型"]) head.append(element("th", title));
        table.append(head);
        for (const route of routes) {
          const row = element("tr");
          row.append(element("td", modelUseWord(show(route.scope))), element("td", routeModeWord(show(route.mode))),
                     element("td", show(route.model) || "—"));
          table.append(row);
        }
        facts.append(table);
      }
      body.replaceWith(facts);
    },
    (error) => { body.textContent = show(error); body.classList.add("error"); },
  );
}

export function renderSettings(root: HTMLElement): () => void {
  root.replaceChildren(element("h2", "设置"));
  const status = element("p");
  status.className = "muted";
  const content = element("div");
  const links = element("div");
  const daemon = element("div");
  root.append(content, status, links, daemon);
  const unmountLinks = renderTrustedLinksSection(links);
  const unmountDaemon = renderDaemonSection(daemon);

  const load = () => {
    invokeChannel("db:get-settings").then(
      (answer) => {
        content.replaceChildren();
        const settings = (answer && typeof answer === "object" ? answer : {}) as Settings;
        renderForm(content, settings, status);
        renderModels(content);
      },
      (error) => {
        content.replaceChildren();
        const failure = element("pre", show(error));
        failure.className = "error";
        content.append(failure);
      },
    );
  };
  load();
  const stop = listen("settings:updated", () => {
    if (!root.isConnected) {
      stop();
      return;
    }
    load();
  });
  return () => {
    stop();
    unmountLinks();
    unmountDaemon();
  };
}
