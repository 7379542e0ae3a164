// The start-up migration dialog: at start the frame asks whether the earlier
// product's data is to be brought over; when so, the dialog shows what was
// found, starts the migration, follows its stages and ends with the outcome,
// or the error and a way to start again.
import "./migration_dialog.css";
import { invokeChannel, listen } from "../bridge";
import { element, show } from "./dom";

interface MigrationStatus {
  status: string;
  needsDbImport: boolean;
  needsProjectUpgrade: boolean;
  shouldShowModal: boolean;
  legacyDbPath: string | null;
  currentStep: string | null;
  message: string | null;
  error: string | null;
  progress: number | null;
  legacyMarkdownCount: number | null;
  importedCounts: Record<string, unknown> | null;
  projectUpgradeCounts: Record<string, unknown> | null;
}

function isStatus(value: unknown): value is MigrationStatus {
  return typeof value === "object" && value !== null && typeof (value as MigrationStatus).status === "string";
}

// The names of the migrated store's counted lists; a key not named here is
// shown as it is.
const countLabels: Record<string, string> = {
  chatSessions: "会话", chatMessages: "消息", spaces: "空间", transcriptRecords: "会话记录",
  checkpoints: "检查点", toolResults: "工具结果", wanderHistory: "漫步记录", memories: "记忆",
  archiveProfiles: "档案", archiveSamples: "档案样本",
};

// The counts the dialog lists: what was found, then what a run did.
function countRows(status: MigrationStatus): [string, string][] {
  const rows: [string, string][] = [];
  if (status.legacyDbPath) rows.push(["旧版数据库", status.legacyDbPath]);
  if (status.legacyMarkdownCount) rows.push(["旧版 Markdown 稿件", String(status.legacyMarkdownCount)]);
  for (const [key, value] of Object.entries(status.importedCounts ?? {})) rows.push([countLabels[key] ?? key, show(value)]);
  const upgrade = status.projectUpgradeCounts;
  if (upgrade) {
    rows.push(["已升级", show(upgrade.upgraded ?? 0)]);
    rows.push(["已跳过", show(upgrade.skipped ?? 0)]);
  }
  return rows;
}

class MigrationDialog {
  private readonly overlay = element("div");
  private readonly box = element("section");
  private starting = false;

  constructor() {
    this.overlay.className = "migration-overlay";
    this.box.className = "migration-dialog";
    this.box.setAttribute("role", "dialog");
    this.box.setAttribute("aria-modal", "true");
    this.overlay.append(this.box);
  }

  render(status: MigrationStatus, startError?: string): void {
    if (!status.shouldShowModal && !startError) {
      this.overlay.remove();
      return;
    }
    if (!this.overlay.isConnected) document.body.append(this.overlay);
    const parts: HTMLElement[] = [element("h2", status.currentStep ?? "数据迁移")];
    if (status.message) parts.push(element("p", status.message));
    const rows = countRows(status);
    if (rows.length > 0) {
      const list = element("dl");
      for (const [label, value] of rows) list.append(element("dt", label), element("dd", value));
      parts.push(list);
    }
    if (status.status === "running") {
      const bar = element("progress");
      bar.max = 1;
      bar.value = Number.isFinite(status.progress) ? (status.progress as number) : 0;
      parts.push(bar);
    }
    const error = startError ?? (status.status === "failed" ? status.error : null);
    if (error) {
      const text = element("p", error);
      text.className = "error";
      parts.push(text);
    }
    const actions = element("div");
    actions.className = "migration-actions";
    const canStart = status.status !== "running" && (status.needsDbImport || status.needsProjectUpgrade);
    if (canStart) {
      const start = element("button", error ? "重试" : "开始迁移");
      start.disabled = this.starting;
      start.addEventListener("click", () => this.start(status));
      actions.append(start);
    }
    if (status.status === "completed" || !canStart) {
      const close = element("button", "关闭");
      close.addEventListener("click", () => this.overlay.remove());
      actions.append(close);
    }
    parts.push(actions);
    this.box.replaceChildren(...parts);
  }

  private start(before: MigrationStatus): void {
    this.starting = true;
    invokeChannel("app:startup-migration-start").then(
      (answer) => {
        this.starting = false;
        if (isStatus(answer)) this.render(answer);
      },
      (error) => {
        this.starting = false;
        this.render(before, show(error));
      },
    );
  }
}

// Asks for the status once at start and follows its events for the page's life.
export function startMigrationDialog(): void {
  const dialog = new MigrationDialog();
  listen("app:startup-migration-status", (payload) => {
    if (isStatus(payload)) dialog.render(payload);
  });
  invokeChannel("app:startup-migration-status").then(
    (answer) => {
      if (isStatus(answer)) dialog.render(answer);
    },
    () => {},
  );
}
