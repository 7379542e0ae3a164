// Logs view (not built yet).
import { renderPlaceholder } from "./placeholder";

export function renderLogs(root: HTMLElement): void {
  renderPlaceholder(root, "日志");
}
