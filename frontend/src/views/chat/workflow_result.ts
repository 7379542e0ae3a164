// What a "workflow" (in-app command tool) card says about its call: the
// action it asked for (or "app_cli.command" and the command line), and its
// answer read from the tool's envelope: a success's count or help lines, an
// error's code, message and hint. An approval request's limit and outcome.
import { members } from "../channel_call";
import { parseToolResult, resultCount } from "./tool_result";

type Members = Record<string, unknown>;

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

// A payload given as JSON text reads as the object it writes.
function payloadOf(input: Members): Members {
  const payload = input.payload;
  if (typeof payload === "string") return members(parseToolResult(payload));
  return members(payload);
}

export interface WorkflowCallFacts {
  action: string;
  command: string;
  // The request's own members with its payload's on top (the payload wins).
  payload: Members;
}

export function workflowCall(input: unknown): WorkflowCallFacts {
  const body = members(typeof input === "string" ? parseToolResult(input) : input);
  const action = text(body.action);
  const command = action === "" ? text(body.command) : "";
  const folded: Members = {};
  for (const [key, value] of Object.entries(body))
    if (!["action", "command", "payload", "__compat"].includes(key)) folded[key] = value;
  return {
    action: action !== "" ? action : command !== "" ? "app_cli.command" : "",
    command, payload: { ...folded, ...payloadOf(body) },
  };
}

export type WorkflowAnswer =
  | { kind: "ok"; data: unknown; count: number | null; help: string[] }
  | { kind: "error"; code: string; message: string; hint: string }
  | { kind: "text"; text: string };

// The tool's answer; `success` false is a failed call, whose text is the
// error envelope (or a plain refusal text).
export function readWorkflowAnswer(content: string, success: boolean): WorkflowAnswer {
  const parsed = parseToolResult(content);
  const body = members(parsed);
  const error = members(body.error);
  if (body.ok === false || (!success && Object.keys(error).length > 0)) {
    const details = members(error.details);
    const code = text(error.code);
    const hint = code === "ACTION_DEFERRED"
      ? [text(details.queryHint), text(details.suggestedAction) && `先用 ${text(details.suggestedAction)} 查找`]
          .filter((part) => part !== "").join(" · ")
      : text(details.hint);
    return { kind: "error", code, message: text(error.message) || content, hint };
  }
  if (!success) return { kind: "text", text: content };
  if (parsed === null) return { kind: "ok", data: content, count: null, help: [] };
  const data = "data" in body ? body.data : parsed;
  const inner = members(data);
  const help = Array.isArray(inner.commands) && inner.commands.every((line) => typeof line === "string")
    ? (inner.commands as string[]) : [];
  return { kind: "ok", data, count: help.length > 0 ? null : resultCount(data), help };
}

// How long an approval request waits: its "timeoutMs" bounded to 1 s … 6 h,
// 30 minutes when it gives none.
export function approvalLimitMs(payload: Members): number {
  const asked = payload.timeoutMs;
  const limit = typeof asked === "number" && Number.isInteger(asked) && asked >= 0 ? asked : 1_800_000;
  return Math.min(Math.max(limit, 1_000), 21_600_000);
}

export type ApprovalOutcome = { status: "resolved"; confirmed: boolean } | { status: "timeout"; message: string };

// The outcome an ended approval request's data tells.
export function approvalOutcome(data: unknown): ApprovalOutcome | null {
  const body = members(data);
  if (body.status === "resolved") return { status: "resolved", confirmed: members(body.outcome).confirmed === true };
  if (body.status === "timeout") return { status: "timeout", message: text(body.message) };
  return null;
}

export function isApprovalRequest(facts: WorkflowCallFacts): boolean {
  return facts.action === "approval.request" || /^approval(\s+request)?(\s|$)/.test(facts.command);
}
