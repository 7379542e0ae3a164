// Settings view (not built yet).
import { renderPlaceholder } from "./placeholder";

export function renderSettings(root: HTMLElement): void {
  renderPlaceholder(root, "设置");
}
