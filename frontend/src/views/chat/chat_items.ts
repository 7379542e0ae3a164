// The items of a chat session's transcript and the session that holds them:
// the shapes chat_session.ts (the chat's own items) and subagent_session.ts
// (the 子代理 panel) both change.

// `attachments`: the names of the files sent with the message.
export interface UserItem { kind: "user"; key: number; text: string; attachments: string[] }
export interface AssistantItem { kind: "assistant"; key: number; text: string; thought: string; open: boolean }
export interface ToolItem {
  kind: "tool";
  key: number;
  callId: string;
  name: string;
  input: unknown;
  description: string;
  partial: string;
  // Each "runtime:tool-update" of the call, in arrival order.
  updates?: string[];
  output?: { success: boolean; content: string };
  // A "shell" call's command-line run, as the CLI runtime reports it.
  cli?: CliRun;
}
// `output`: what the run printed, both streams in arrival order (at most
// `cliOutputLimit` characters are kept, the newest).
export interface CliRun {
  executionId: string;
  output: string;
  status: string;
  exitCode: number | null;
  escalation: string;
  // The person refused its approval: the reason they typed ("" when none);
  // null while not refused.
  refusal: string | null;
}
export interface ApprovalItem {
  kind: "approval";
  key: number;
  callId: string;
  name: string;
  title: string;
  description: string;
  impact: string;
  // The user's choice once a button was pressed; the back end's answer text
  // once the confirmation came back as the tool's end.
  choice?: boolean;
  answer?: string;
  failure?: string;
}
// `signIn`: the error says the official sign-in is missing, so the view
// offers the way to the account view. `detail` and `hint` are empty unless
// they add something to the message.
export interface ErrorItem {
  kind: "error"; key: number; message: string; detail: string; hint: string; signIn: boolean;
}
export interface NoticeItem { kind: "notice"; key: number; text: string }
// How a routed query (路由执行) was routed, and what each role of the team
// that worked it first reported.
export interface RouteItem {
  kind: "route";
  key: number;
  intent: string;
  role: string;
  reasoning: string;
  roles: { roleId: string; summary: string }[];
}
export type ChatItem =
  UserItem | AssistantItem | ToolItem | ApprovalItem | ErrorItem | NoticeItem | RouteItem | SubagentsItem;

export interface ChatSession {
  id: string;
  title: string;
  items: ChatItem[];
  // From the send until the turn's done, error or cancel event.
  running: boolean;
  // From a cancel until the next message: what the stopped turn still sends
  // is not shown, so nothing follows the stop.
  stopped: boolean;
}

export type ChildApproval = Omit<ApprovalItem, "kind" | "key">;

export interface SubagentRow {
  childSessionId: string;
  childTaskId: string;
  roleId: string;
  // 1 for the spawn's first stage: the spawner starts a stage's children
  // together and the next stage only once they all finished.
  stage: number;
  // "running" until the finished event's "completed" or "failed".
  status: string;
  summary: string;
  error: string;
  startedAt: number;
  finishedAt: number | null;
  approval: ChildApproval | null;
  // The child's own approval request through the command tool, which waits
  // for its review docket; `output` once the call ended.
  docketCall: { callId: string; input: unknown; output?: { success: boolean; content: string } } | null;
}

export interface SubagentsItem {
  kind: "subagents";
  key: number;
  collabSessionId: string;
  collabTitle: string;
  rows: SubagentRow[];
}
