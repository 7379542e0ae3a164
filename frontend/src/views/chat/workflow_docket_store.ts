// The review dockets of the command tool's approval requests, by the call that
// waits for them (the docket's proposed action names it), from the
// "runtime:review-docket-changed" events; and the user's decision on one,
// which only the window may give ("team-runtime:decide-review-docket").
import { listen } from "../../bridge";
import { members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export interface ApprovalDocket {
  id: string;
  title: string;
  summary: string;
  body: string;
  status: string;
  createdAt: number;
  expiresAt: number | null;
}

// A section per waiting call: `docket:<callId>`.
type Section = string;
export interface WorkflowDocketState extends SectionState<Section> {
  dockets: Record<string, ApprovalDocket>;
}

export const workflowDocketStore = liveStore<WorkflowDocketState>({ dockets: {}, notices: {}, busy: {} });

const { change, run } = sectionActions<Section, WorkflowDocketState>(workflowDocketStore);

export const docketSection = (callId: string) => `docket:${callId}`;

function numberOrNull(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : null;
}

// A docket record as an event or an ended call's answer carries it; null
// without an id.
export function readApprovalDocket(value: unknown): ApprovalDocket | null {
  const record = members(value);
  if (textOf(record.id) === "") return null;
  return {
    id: textOf(record.id), title: textOf(record.title), summary: textOf(record.summary), body: textOf(record.body),
    status: textOf(record.status), createdAt: numberOrNull(record.createdAt) ?? Date.now(),
    expiresAt: numberOrNull(record.expiresAt),
  };
}

let listening = false;

export function startWorkflowDocketEvents(): void {
  if (listening) return;
  listening = true;
  listen("runtime:event", (value) => {
    const envelope = members(value);
    if (envelope.eventType !== "runtime:review-docket-changed") return;
    const record = members(members(envelope.payload).docket);
    if (textOf(record.sourceKind) !== "agent_approval") return;
    const callId = textOf(members(record.proposedAction).callId) || textOf(record.sourceId);
    const docket = readApprovalDocket(record);
    if (callId === "" || !docket) return;
    change((state) => ({ dockets: { ...state.dockets, [callId]: docket } }));
  });
}

export async function decideApprovalDocket(callId: string, docketId: string, approve: boolean): Promise<void> {
  const answer = await run(docketSection(callId), `decide:${callId}`, "team-runtime:decide-review-docket",
                           { docketId, decision: approve ? "approve" : "reject" });
  if (answer === null) return;
  change((state) => {
    const docket = state.dockets[callId];
    return docket ? { dockets: { ...state.dockets, [callId]: { ...docket, status: approve ? "approved" : "rejected" } } } : {};
  });
}
