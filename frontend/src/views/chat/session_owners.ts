// Who started a saved session. The person's own chats stand at the top of
// the list; the sessions the app starts for itself are laid out under their
// owner: a subagent's under the routed query that spawned it, Torvane's
// (its runner and its set-up turns) and the scheduler's runs each in a group.
import { members, textOf } from "../channel_call";

export type SessionOwner = "person" | "subagent" | "torvane" | "scheduler";

// Torvane's sessions are bound to its context in their id.
const torvanePrefix = "context-session:torvane:";

export function sessionOwner(id: string, metadataValue: unknown): SessionOwner {
  const metadata = members(metadataValue);
  if (metadata.isSubagentSession === true) return "subagent";
  const torvane = id.startsWith(torvanePrefix) || metadata.contextType === "torvane" ||
    metadata.surface === "torvane" || metadata.runtimeSurface === "torvane";
  if (!torvane) return "person";
  // A scheduled task's run names the task it ran for.
  const context = members(metadata.torvaneContext);
  return textOf(context.sourceKind) !== "" || textOf(context.sourceTaskId) !== "" ? "scheduler" : "torvane";
}

// The groups of sessions the app started, in the order the list shows them.
export const ownerGroups: { owner: Exclude<SessionOwner, "person">; title: string }[] = [
  { owner: "torvane", title: "Torvane" },
  { owner: "scheduler", title: "定时任务" },
  // Subagent sessions whose parent is not listed (archived or deleted).
  { owner: "subagent", title: "子代理" },
];
