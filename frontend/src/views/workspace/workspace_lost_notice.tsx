// The notice shown once when the workspace folder was moved or deleted while
// the app runs: what happened, where the folder was, and the way to the
// settings where it is chosen again. The back end tells it once per loss and
// refuses every change meanwhile with the same words.
import "./workspace_lost_notice.css";
import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { listen } from "../../bridge";

interface Lost {
  path: string;
  message: string;
}

function readLost(value: unknown): Lost | null {
  if (typeof value !== "object" || value === null) return null;
  const { path, message } = value as Record<string, unknown>;
  if (typeof message !== "string" || message === "") return null;
  return { path: typeof path === "string" ? path : "", message };
}

function WorkspaceLostNotice() {
  const [lost, setLost] = useState<Lost | null>(null);
  useEffect(() => listen("workspace:root-lost", (value) => {
    const next = readLost(value);
    if (next) setLost(next);
  }), []);
  if (!lost) return null;
  return (
    <div class="workspace-lost" role="alert">
      <div class="workspace-lost-text">
        <strong>{lost.message}</strong>
        {lost.path !== "" && <span class="workspace-lost-path">原位置：{lost.path}</span>}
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
