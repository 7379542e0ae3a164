// The manuscript project a chat session is writing: as the session's saved
// metadata names it, and as the agent binds a new one during a turn (the
// "chat.authoring_target_bound" checkpoint), which replaces the saved one at
// once.
import { listen } from "../../bridge";
import { members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { readEnvelope } from "./chat_session";

export interface AuthoringTarget {
  title: string;
  projectPath: string;
  kind: string;
}

// A target needs both its project and its content path, as the back end
// reads it.
export function readAuthoringTarget(metadata: unknown): AuthoringTarget | null {
  const record = members(metadata);
  const projectPath = textOf(record.currentAuthoringProjectPath).trim();
  const contentPath = textOf(record.currentAuthoringContentPath).trim();
  if (projectPath === "" || contentPath === "") return null;
  return {
    title: textOf(record.currentAuthoringTitle).trim(),
    projectPath,
    kind: textOf(record.currentAuthoringProjectKind).trim(),
  };
}

// Targets bound in this run, by session id.
export const boundTargets = liveStore<ReadonlyMap<string, AuthoringTarget>>(new Map());

let listening = false;

export function startAuthoringTargetEvents(): void {
  if (listening) return;
  listening = true;
  listen("runtime:event", (value) => {
    const envelope = readEnvelope(value);
    if (envelope === null || envelope.sessionId === null || envelope.eventType !== "runtime:checkpoint") return;
    const checkpoint = members(envelope.payload);
    if (textOf(checkpoint.checkpointType) !== "chat.authoring_target_bound") return;
    const bound = members(checkpoint.payload);
    const target = readAuthoringTarget({
      currentAuthoringProjectPath: bound.projectPath,
      currentAuthoringContentPath: bound.contentPath,
      currentAuthoringTitle: bound.title,
      currentAuthoringProjectKind: bound.kind,
    });
    if (target === null) return;
    const id = envelope.sessionId;
    boundTargets.update((targets) => new Map(targets).set(id, target));
  });
}
