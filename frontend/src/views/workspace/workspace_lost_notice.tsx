// The notice shown once when the workspace folder was moved or deleted while
// the app runs: what happened, where the folder was, and the way to the
// settings where it is chosen again. The back end tells it once per loss and
// refuses every change meanwhile with the same words. The same notice says,
// once after a start, why the workspace chosen before was not used (it held
// the home or the app's data).
import "./workspace_lost_notice.css";
import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { invokeChannel, listen } from "../../bridge";

interface Lost {
  path: string;
  message: string;
  // What the path was: where a lost folder lay, or the folder not used.
  pathLabel: string;
}

function readLost(value: unknown, pathLabel: string): Lost | null {
  if (typeof value !== "object" || value === null) return null;
  const { path, message } = value as Record<string, unknown>;
  if (typeof message !== "string" || message === "") return null;
  return { path: typeof path === "string" ? path : "", message, pathLabel };
}

function WorkspaceLostNotice() {
  const [lost, setLost] = useState<Lost | null>(null);
  useEffect(() => listen("workspace:root-lost", (value) => {
    const next = readLost(value, "原位置");
    if (next) setLost(next);
  }), []);
  useEffect(() => {
    invokeChannel("settings:take-workspace-notice").then(
      (answer) => {
        const notice = answer && typeof answer === "object" ? (answer as Record<string, unknown>).notice : null;
        const next = readLost(notice, "没有使用的文件夹");
        if (next) setLost((shown) => shown ?? next);
      },
      () => undefined,
    );
  }, []);
  if (!lost) return null;
  return (
    <div class="workspace-lost" role="alert">
      <div class="workspace-lost-text">
        <strong>{lost.message}</strong>
        {lost.path !== "" && <span class="workspace-lost-path">{lost.pathLabel}：{lost.path}</span>}
      </div>
      <div class="workspace-lost-actions">
        <button type="button" onClick={() => { location.hash = "#settings"; setLost(null); }}>前往设置</button>
        <button type="button" onClick={() => setLost(null)}>关闭</button>
      </div>
    </div>
  );
}

// Mounted once, in `place` (the page's row of notices above every view),
// for the page's life.
export function startWorkspaceLostNotice(place: HTMLElement): void {
  render(<WorkspaceLostNotice />, place);
}
