// Who started a saved session. The person's own chats stand at the top of
// the list; the sessions the app starts for itself are laid out under their
// owner: a subagent's under the routed query that spawned it, Torvane's
// (its runner and its set-up turns), the scheduler's runs, 漫步's runs and
// the brand analyses of 品牌 → 初始化 each in a group.
import { members, textOf } from "../channel_call";

export type SessionOwner = "person" | "subagent" | "torvane" | "scheduler" | "wander" | "brand";

// Torvane's sessions are bound to its context in their id.
const torvanePrefix = "context-session:torvane:";

export function sessionOwner(id: string, title: unknown, metadataValue: unknown): SessionOwner {
  const metadata = members(metadataValue);
  if (metadata.isSubagentSession === true) return "subagent";
  // A 漫步 run's session; older ones were known by their id or title only.
  if (metadata.contextType === "wander" || id.startsWith("session_wander_") || textOf(title) === wanderStoredTitle)
    return "wander";
  if (metadata.contextType === "brand-initialization" || metadata.source === "brand-space-initialization") return "brand";
  const torvane = id.startsWith(torvanePrefix) || metadata.contextType === "torvane" ||
    metadata.surface === "torvane" || metadata.runtimeSurface === "torvane";
  if (!torvane) return "person";
  // A scheduled task's run names the task it ran for.
  const context = members(metadata.torvaneContext);
  return textOf(context.sourceKind) !== "" || textOf(context.sourceTaskId) !== "" ? "scheduler" : "torvane";
}

// The title the back end gives every 漫步 run's session.
export const wanderStoredTitle = "Wander Deep Think";

// A 漫步 run's session by what it drew ("漫步 · 《A》、文档源“B”": a note by
// its title in 《》, a document folder by its name), read from the material
// text its metadata keeps (a "Title: " line for each item, and a "Content
// Summary: " line that begins "文档源：" for a folder); null when it keeps none.
export function wanderSessionTitle(metadataValue: unknown): string | null {
  const content = textOf(members(metadataValue).contextContent);
  const named: string[] = [];
  let title = "";
  for (const line of content.split(/\r?\n/)) {
    if (line.startsWith("Title: ")) {
      title = line.slice("Title: ".length).trim();
      if (title !== "") named.push(`《${title}》`);
    } else if (line.startsWith("Content Summary: 文档源：") && title !== "" && named.length > 0) {
      named[named.length - 1] = `文档源“${title}”`;
      title = "";
    }
  }
  return named.length > 0 ? `漫步 · ${named.join("、")}` : null;
}

// The groups of sessions the app started, in the order the list shows them.
export const ownerGroups: { owner: Exclude<SessionOwner, "person">; title: string }[] = [
  { owner: "torvane", title: "Torvane" },
  { owner: "scheduler", title: "定时任务" },
  { owner: "wander", title: "漫步" },
  { owner: "brand", title: "品牌初始化" },
  // Subagent sessions whose parent is not listed (archived or deleted).
  { owner: "subagent", title: "子代理" },
];
