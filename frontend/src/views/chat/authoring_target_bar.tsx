// The chat header's line naming the manuscript the open session writes.
import "./chat_authoring.css";
import type { AuthoringTarget } from "./authoring_target";

const kindWords: Record<string, string> = { article: "长文", post: "图文" };

export function AuthoringTargetBar({ target }: { target: AuthoringTarget | null }) {
  if (target === null) return null;
  return (
    <div class="chat-authoring" title={target.projectPath}>
      <span class="chat-authoring-label">正在写作：</span>
      <span class="chat-authoring-title">{target.title || target.projectPath}</span>
      {kindWords[target.kind] && <span class="chat-authoring-kind muted">{kindWords[target.kind]}</span>}
      <span class="chat-authoring-path muted">{target.projectPath}</span>
    </div>
  );
}
