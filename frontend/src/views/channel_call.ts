// One channel call as the live views make it: the answer, or the text of why
// there is none. A channel either fails with a message or answers
// {"success": false, "error": …} when it refuses a request; both reach the
// caller as the same rejected text, shown as it came.
import { invoke, invokeChannel } from "../bridge";

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return JSON.stringify(error);
}

function refusal(answer: unknown): string | null {
  if (answer === null || typeof answer !== "object" || Array.isArray(answer)) return null;
  const body = answer as { success?: unknown; error?: unknown };
  if (body.success !== false) return null;
  return typeof body.error === "string" ? body.error : "操作未成功";
}

async function settle(call: () => Promise<unknown>): Promise<unknown> {
  let answer: unknown;
  try {
    answer = await call();
  } catch (error) {
    throw errorText(error);
  }
  const refused = refusal(answer);
  if (refused !== null) throw refused;
  return answer;
}

export function callChannel(channel: string, payload?: unknown): Promise<unknown> {
  return settle(() => invokeChannel(channel, payload));
}

// The answer of a channel call made earlier, without this file (the page's
// first call), read as `callChannel` reads its own.
export function channelAnswer(answer: Promise<unknown>): Promise<unknown> {
  return settle(() => answer);
}

// A window command that reads directly (such as "knowledge_get_index_status"),
// answered and refused as a channel is.
export function callCommand(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return settle(() => invoke(command, args));
}

// The members of a JSON object, or none for anything else.
export function members(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

export function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// A JSON number, or 0 for anything else.
export function numberOf(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

// A form field's whole number, or none when it is blank or not one.
export function wholeNumberOf(text: string): number | undefined {
  const n = Number(text.trim());
  return text.trim() !== "" && Number.isInteger(n) ? n : undefined;
}

// The texts of a JSON array, its other items left out; none for anything else.
export function textsOf(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

// The items of a JSON array, each read by `read`; none for anything else.
export function listOf<T>(value: unknown, read: (item: unknown) => T): T[] {
  return Array.isArray(value) ? value.map(read) : [];
}
