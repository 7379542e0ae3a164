// The count of pending review dockets on the sidebar's 团队 link. The link's
// own text stays its title; the count is drawn beside it and named for
// screen readers.
import { pendingDocketStore, startPendingDockets } from "./pending_dockets";
import "./team_nav_count.css";

export function showPendingDocketCount(link: HTMLElement, title: string): void {
  const show = (count: number) => {
    if (count > 0) {
      link.dataset.count = String(count);
      link.setAttribute("aria-label", `${title}（${count} 项待审批）`);
      link.title = `${count} 项决定等待你在 审批 中处理`;
    } else {
      delete link.dataset.count;
      link.removeAttribute("aria-label");
      link.removeAttribute("title");
    }
  };
  pendingDocketStore.subscribe((dockets) => show(dockets.length));
  show(pendingDocketStore.get().length);
  startPendingDockets();
}
