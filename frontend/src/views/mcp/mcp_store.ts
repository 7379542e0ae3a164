// The MCP servers as the MCP view shows them, and the channels that act on
// them. It outlives the view. Before a server is switched on or connected,
// the view asks the person with the exact program, arguments, folder and
// variable names (or the address) that would run, and, for a server that
// runs confined, whether it may use the network; only then is the window's
// request that approves it sent.
import { invokeChannel } from "../../bridge";
import { callChannel, errorText } from "../channel_call";
import { liveStore } from "../live_store";

export interface McpServer {
  id: string;
  name: string;
  enabled: boolean;
  transport: string;
  command: string | null;
  args: string[] | null;
  env: Record<string, string> | null;
  cwd: string | null;
  url: string | null;
  oauth: unknown;
}

export interface McpSession {
  serverId: string;
  toolCount: number;
  callCount: number;
  lastUsedAt: number;
}

export interface McpItem {
  server: McpServer;
  session: McpSession | null;
  launchApproved: boolean;
  // It was approved, and the files that approval covers changed since.
  programChanged?: boolean;
  // It runs in the sandbox (its code lies where the agent writes), and
  // whether its approval lets it use the network there.
  confined?: boolean;
  networkApproved?: boolean;
  // What else it runs from where the agent writes (the modules beside its
  // script, those its folder or PYTHONPATH bring in), in the person's
  // words: its approval covers them, or says it cannot.
  codeNotes?: string[];
}

export interface McpTool {
  name: string;
  description: string;
}

// What the confirmation dialog shows before anything runs.
export interface LaunchQuestion {
  serverId: string;
  action: "enable" | "test";
  program: string | null;
  args: string[];
  cwd: string | null;
  envNames: string[];
  url: string | null;
  confined: boolean;
  // The code from the workspace its approval covers.
  codeNotes: string[];
  // The person's choice for a confined server: may it use the network.
  network: boolean;
}

export interface McpState {
  items: McpItem[];
  selected: string | null;
  detail: string | null;
  detailError: boolean;
  tools: McpTool[];
  callResult: string | null;
  notice: { text: string; error: boolean } | null;
  question: LaunchQuestion | null;
  importWarning: boolean;
  diagnostics: { name: string; displayName: string; availabilityStatus: string }[];
  hooks: { id: string; event: string; type: string; matcher: string | null; enabled: boolean }[];
  // A stored server loaded into the form to be changed.
  editing: ServerDraft | null;
  busy: boolean;
}

const initial: McpState = {
  items: [], selected: null, detail: null, detailError: false, tools: [], callResult: null, notice: null,
  question: null, importWarning: false, diagnostics: [], hooks: [], editing: null, busy: false,
};

export const mcpStore = liveStore<McpState>(initial);

function change(edit: Partial<McpState>): void {
  mcpStore.update((state) => ({ ...state, ...edit }));
}

function notify(text: string, error = false): void {
  change({ notice: { text, error } });
}

// Actions overlap (the view's first listing runs while a save is sent): the
// view is busy until the last of them has ended, so a server is not switched
// on before its save has answered and said what it said.
let running = 0;

async function run(action: () => Promise<void>): Promise<void> {
  running += 1;
  change({ busy: true });
  try {
    await action();
  } catch (error) {
    notify(errorText(error), true);
  } finally {
    running -= 1;
    change({ busy: running > 0 });
  }
}

export async function refreshMcp(): Promise<void> {
  await run(async () => {
    const answer = (await callChannel("mcp:list")) as { items?: McpItem[] };
    const diagnostics = (await callChannel("tools:diagnostics:list")) as McpState["diagnostics"];
    const hooks = (await callChannel("tools:hooks:list")) as McpState["hooks"];
    const items = Array.isArray(answer.items) ? answer.items : [];
    // What the panel said of a server whose approval no longer stands is
    // gone with it: it says what the row says.
    const selected = items.find((item) => item.server.id === mcpStore.get().selected);
    const stale = selected !== undefined && !selected.launchApproved;
    change({ items, diagnostics, hooks, ...(stale ? { detail: null, tools: [], callResult: null } : {}) });
  });
}

export interface ServerDraft {
  name: string;
  kind: "command" | "url";
  command: string;
  args: string;
  env: { name: string; value: string }[];
  cwd: string;
  url: string;
  transport: string;
  bearerTokenEnvVar: string;
  startupTimeoutMs: string;
  toolTimeoutMs: string;
  approvalMode: string;
}

export const emptyDraft: ServerDraft = {
  name: "", kind: "command", command: "", args: "", env: [], cwd: "", url: "", transport: "streamable-http",
  bearerTokenEnvVar: "", startupTimeoutMs: "", toolTimeoutMs: "", approvalMode: "destructive",
};

function draftPayload(draft: ServerDraft, editing: boolean): Record<string, unknown> {
  // A new server starts switched off; a changed one keeps its switch.
  const payload: Record<string, unknown> = { name: draft.name.trim(), approvalMode: draft.approvalMode };
  if (!editing) payload.enabled = false;
  if (draft.kind === "command") {
    payload.command = draft.command.trim();
    payload.args = draft.args.split("\n").map((line) => line.trim()).filter((line) => line !== "");
    const env: Record<string, string> = {};
    for (const row of draft.env) if (row.name.trim() !== "") env[row.name.trim()] = row.value;
    payload.env = env;
    if (draft.cwd.trim() !== "") payload.cwd = draft.cwd.trim();
  } else {
    payload.url = draft.url.trim();
    payload.transport = draft.transport;
    if (draft.bearerTokenEnvVar.trim() !== "") payload.bearerTokenEnvVar = draft.bearerTokenEnvVar.trim();
  }
  for (const key of ["startupTimeoutMs", "toolTimeoutMs"] as const) {
    const value = Number.parseInt(draft[key], 10);
    if (Number.isFinite(value)) payload[key] = value;
  }
  return payload;
}

// Saves the server switched off; it runs only after the person confirms.
export async function saveServer(draft: ServerDraft): Promise<boolean> {
  let saved = false;
  await run(async () => {
    const editing = mcpStore.get().editing !== null;
    await callChannel("mcp:add", draftPayload(draft, editing));
    notify(editing ? `已更新 ${draft.name.trim()}` : `已保存 ${draft.name.trim()}（未启用）`);
    change({ editing: null });
    saved = true;
  });
  if (saved) await refreshMcp();
  return saved;
}

function settingOf(server: McpServer, key: string): string {
  const oauth = server.oauth as { zarvo?: Record<string, unknown> } | null;
  const value = oauth && typeof oauth === "object" ? oauth.zarvo?.[key] : undefined;
  return value === undefined || value === null ? "" : String(value);
}

export function editServer(item: McpItem): void {
  const server = item.server;
  change({
    editing: {
      name: server.name, kind: server.url ? "url" : "command", command: server.command ?? "",
      args: (server.args ?? []).join("\n"),
      env: Object.entries(server.env ?? {}).map(([name, value]) => ({ name, value })),
      cwd: server.cwd ?? "", url: server.url ?? "", transport: server.url ? server.transport : "streamable-http",
      bearerTokenEnvVar: settingOf(server, "bearerTokenEnvVar"), startupTimeoutMs: settingOf(server, "startupTimeoutMs"),
      toolTimeoutMs: settingOf(server, "toolTimeoutMs"), approvalMode: settingOf(server, "approvalMode") || "destructive",
    },
  });
}

export function stopEditing(): void {
  change({ editing: null });
}

export function askToLaunch(item: McpItem, action: LaunchQuestion["action"]): void {
  const server = item.server;
  change({
    question: {
      serverId: server.id, action, program: server.command, args: server.args ?? [], cwd: server.cwd,
      envNames: Object.keys(server.env ?? {}), url: server.url, confined: item.confined === true,
      codeNotes: item.codeNotes ?? [],
      network: item.confined === true && item.networkApproved === true,
    },
  });
}

export function chooseNetwork(network: boolean): void {
  const question = mcpStore.get().question;
  if (question) change({ question: { ...question, network } });
}

export function cancelLaunch(): void {
  change({ question: null });
}

export async function confirmLaunch(): Promise<void> {
  const question = mcpStore.get().question;
  if (!question) return;
  change({ question: null });
  // The approval says whether a confined server may use the network.
  const choice = question.confined ? { network: question.network } : {};
  if (question.action === "enable") {
    await run(async () => {
      await callChannel("mcp:enable", { serverId: question.serverId, ...choice });
      // What an earlier step said (saved switched off, a refusal) no longer holds.
      change({ notice: null });
    });
  }
  await testServer(question.serverId, choice);
  await refreshMcp();
}

export async function testServer(serverId: string, choice: { network?: boolean } = {}): Promise<void> {
  change({ selected: serverId, detail: null, tools: [], callResult: null });
  await run(async () => {
    // A failed probe answers {success: false, message}: shown as the detail.
    const answer = (await invokeChannel("mcp:test", { serverId, ...choice })) as { success?: boolean; detail?: string; message?: string };
    change({ detail: answer.detail ?? answer.message ?? "", detailError: answer.success !== true });
    if (answer.success !== true) return;
    const listed = (await callChannel("mcp:list-tools", { serverId })) as { response?: { result?: { tools?: McpTool[] } } };
    change({ tools: listed.response?.result?.tools ?? [] });
  });
}

export async function disableServer(serverId: string): Promise<void> {
  await run(async () => {
    await callChannel("mcp:disable", { serverId });
  });
  await refreshMcp();
}

export async function disconnectServer(serverId: string): Promise<void> {
  await run(async () => {
    await callChannel("mcp:disconnect", { serverId });
  });
  await refreshMcp();
}

export async function removeServer(serverId: string): Promise<void> {
  await run(async () => {
    await callChannel("mcp:remove", { serverId });
    if (mcpStore.get().selected === serverId) change({ selected: null, detail: null, tools: [], callResult: null });
  });
  await refreshMcp();
}

export async function callTool(serverId: string, tool: string, argumentsText: string): Promise<void> {
  await run(async () => {
    let args: unknown;
    try {
      args = argumentsText.trim() === "" ? {} : JSON.parse(argumentsText);
    } catch {
      throw "参数不是有效的 JSON";
    }
    const answer = (await callChannel("mcp:call", {
      serverId, method: "tools/call", params: { name: tool, arguments: args },
    })) as { response?: { result?: { content?: { type?: string; text?: string }[] }; error?: { message?: string } } };
    const content = answer.response?.result?.content ?? [];
    const text = content.filter((part) => typeof part.text === "string").map((part) => part.text).join("\n");
    change({ callResult: text || answer.response?.error?.message || JSON.stringify(answer.response ?? null) });
  });
}

export function askToImport(): void {
  change({ importWarning: true });
}

export function cancelImport(): void {
  change({ importWarning: false });
}

export async function importLocal(): Promise<void> {
  change({ importWarning: false });
  await run(async () => {
    const answer = (await callChannel("mcp:import-local")) as { imported?: number };
    notify(`已导入 ${answer.imported ?? 0} 个服务器（均未启用）`);
  });
  await refreshMcp();
}

export async function registerHook(event: string, type: string, matcher: string): Promise<void> {
  await run(async () => {
    await callChannel("tools:hooks:register", { event, type, matcher });
  });
  await refreshMcp();
}

export async function removeHook(hookId: string): Promise<void> {
  await run(async () => {
    await callChannel("tools:hooks:remove", { hookId });
  });
  await refreshMcp();
}
