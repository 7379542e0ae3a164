// The command-line runtime as the 命令行 view shows it: the tools, the one
// open in detail, a diagnosis, the managed environments, an install with its
// progress, the run in front (its live output, status and verification) and
// the approvals the runtime is waiting for. The approvals outlive the view:
// the chat shows the ones of its session, and a decision taken anywhere (here,
// in the chat or in the teams' 审批 view) closes the card everywhere.
import { listen } from "../../bridge";
import { listOf, members, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";

export interface CliTool {
  id: string;
  name: string;
  executable: string;
  resolvedPath: string;
  version: string;
  source: string;
  health: string;
  environmentId: string;
  // When the tool last ran (milliseconds), for a tool that ran lately.
  lastUsedAt: number | null;
}

export interface CliToolDetail extends CliTool {
  commandCount: number;
  helpExcerpt: string;
}

export interface CliEnvironment {
  id: string;
  scope: string;
  rootPath: string;
  // The workspace a workspace environment belongs to.
  workspaceRoot: string;
  installedToolIds: string[];
}

export interface CliApproval {
  escalationId: string;
  executionId: string;
  sessionId: string;
  title: string;
  description: string;
  reason: string;
  commandPreview: string;
  // The request's other fields the grant covers: its folder, its variables,
  // the commands its verification runs.
  requestDetails: string[];
  permissionSummary: string[];
  // The grants the runtime offers: only "once" where what the command runs
  // cannot be pinned by its files.
  scopeOptions: ApprovalScope[];
  // The run of an install the person started in 安装, as the request says.
  personsInstall: boolean;
}

export interface CliRun {
  executionId: string;
  status: string;
  exitCode: number | null;
  output: string;
  verification: string;
  // The bound that ended the run ("进程数超过上限", …), if one did.
  limit: string;
  // Its approval was refused.
  refused: boolean;
}

// The advanced settings of agent commands, as the form edits them (texts).
export interface CliAdvanced {
  maxProcesses: string;
  maxMemoryMb: string;
  maxCpuSeconds: string;
  backgroundLimitSeconds: string;
  passedEnvVars: string;
}

export const advancedDefaults: CliAdvanced = {
  maxProcesses: "512", maxMemoryMb: "4096", maxCpuSeconds: "1800", backgroundLimitSeconds: "7200", passedEnvVars: "",
};

const advancedKeys: [keyof CliAdvanced, string][] = [
  ["maxProcesses", "cli_runtime_max_processes"],
  ["maxMemoryMb", "cli_runtime_max_memory_mb"],
  ["maxCpuSeconds", "cli_runtime_max_cpu_seconds"],
  ["backgroundLimitSeconds", "cli_runtime_background_limit_seconds"],
  ["passedEnvVars", "cli_runtime_passed_env_vars"],
];

export interface CliInstall {
  installId: string;
  progress: string[];
  summary: string;
  // Where the tool went, and whether it was found there afterwards: the
  // assistant's commands in a chat see only the workspace environment.
  environmentId: string;
  installed: boolean;
  draft: InstallDraft | null;
}

export type Section = "tools" | "detail" | "diagnose" | "environments" | "install" | "run" | "approvals" | "advanced";
export type { Notice };

export interface CliState {
  tools: CliTool[];
  truncated: boolean;
  detail: CliToolDetail | null;
  diagnosis: string;
  environments: CliEnvironment[];
  install: CliInstall | null;
  run: CliRun | null;
  approvals: CliApproval[];
  advanced: CliAdvanced;
  notices: Partial<Record<Section, Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export const cliStore = liveStore<CliState>({
  tools: [], truncated: false, detail: null, diagnosis: "", environments: [], install: null, run: null,
  approvals: [], advanced: advancedDefaults, notices: {}, busy: {},
});

const { change, notify, run, call } = sectionActions<Section, CliState>(cliStore);


function readTool(value: unknown): CliTool {
  const t = members(value);
  return {
    id: textOf(t.id), name: textOf(t.name), executable: textOf(t.executable), resolvedPath: textOf(t.resolvedPath),
    version: textOf(t.version), source: textOf(t.source), health: textOf(t.health),
    environmentId: textOf(t.environmentId),
    lastUsedAt: typeof t.lastUsedAt === "number" && t.lastUsedAt > 0 ? t.lastUsedAt : null,
  };
}

// The tools in the order a person looks for them: those of the command
// environments first, then the ones that ran lately (the latest first), then
// the rest as the runtime found them.
export function orderedTools(tools: CliTool[]): CliTool[] {
  const rank = (tool: CliTool) => (tool.environmentId !== "" ? 0 : tool.lastUsedAt !== null ? 1 : 2);
  return tools
    .map((tool, index) => ({ tool, index }))
    .sort((a, b) => rank(a.tool) - rank(b.tool) || (b.tool.lastUsedAt ?? 0) - (a.tool.lastUsedAt ?? 0) || a.index - b.index)
    .map(({ tool }) => tool);
}

// The tools whose name or program holds the words typed, in any case.
export function filteredTools(tools: CliTool[], filter: string): CliTool[] {
  const words = filter.trim().toLowerCase().split(/\s+/).filter((word) => word !== "");
  if (words.length === 0) return tools;
  return tools.filter((tool) => {
    const named = `${tool.name} ${tool.executable}`.toLowerCase();
    return words.every((word) => named.includes(word));
  });
}

function readEnvironment(value: unknown): CliEnvironment {
  const e = members(value);
  return { id: textOf(e.id), scope: textOf(e.scope), rootPath: textOf(e.rootPath),
           workspaceRoot: textOf(e.workspaceRoot), installedToolIds: textsOf(e.installedToolIds) };
}

const allScopes: ApprovalScope[] = ["once", "session", "always"];

function offeredScopes(given: string[]): ApprovalScope[] {
  const offered = allScopes.filter((scope) => given.includes(scope));
  return offered.length > 0 ? offered : allScopes;
}

function readApproval(value: unknown, sessionId: string): CliApproval {
  const a = members(value);
  return {
    escalationId: textOf(a.escalationId), executionId: textOf(a.executionId), sessionId,
    title: textOf(a.title), description: textOf(a.description), reason: textOf(a.reason),
    commandPreview: textOf(a.commandPreview), requestDetails: textsOf(a.requestDetails),
    permissionSummary: textsOf(a.permissionSummary),
    scopeOptions: offeredScopes(textsOf(a.scopeOptions)),
    personsInstall: a.personsInstall === true,
  };
}

const exitCodeOf = (value: unknown): number | null => (typeof value === "number" ? value : null);

export async function loadTools(): Promise<void> {
  const answer = await call("tools", "tools", "cli-runtime:list-tools", {});
  if (answer !== null) change(() => ({ tools: listOf(Array.isArray(answer) ? answer : members(answer).tools, readTool),
                                           truncated: false }));
}

export async function searchTools(query: string): Promise<void> {
  if (!query.trim()) return loadTools();
  const answer = await run("tools", "search", "cli-runtime:discover", { query: query.trim() });
  if (answer === null) return;
  const found = members(answer);
  change(() => ({ tools: listOf(found.tools, readTool), truncated: found.truncated === true }));
  if (!Array.isArray(found.tools) || found.tools.length === 0) notify("tools", "没有找到匹配的命令");
}

export async function inspectTool(command: string): Promise<void> {
  const answer = await run("detail", "inspect", "cli-runtime:inspect", { command });
  if (answer === null || typeof answer !== "object") {
    change(() => ({ detail: null }));
    // A command the runtime cannot find answers null, which leaves no notice.
    if (!cliStore.get().notices.detail) notify("detail", `未找到 ${command}`, true);
    return;
  }
  const manifest = members(members(answer).metadata);
  const count = typeof manifest.commandCount === "number" ? manifest.commandCount : 0;
  change(() => ({ detail: { ...readTool(answer), commandCount: count, helpExcerpt: textOf(manifest.helpExcerpt) } }));
}

export async function diagnose(command: string): Promise<void> {
  change(() => ({ diagnosis: "" }));
  const answer = await run("diagnose", "diagnose", "cli-runtime:diagnose", { command });
  if (answer === null) return;
  const d = members(answer);
  const sandbox = d.willUseSandbox === true ? "在沙箱中运行" : "不使用沙箱";
  change(() => ({ diagnosis: `${textOf(d.summary)}（${d.canResolve === true ? "可以找到" : "找不到"}，${sandbox}）` }));
}

export async function loadEnvironments(): Promise<void> {
  const answer = await call("environments", "environments", "cli-runtime:list-environments", {});
  if (answer !== null) change(() => ({ environments: listOf(answer, readEnvironment) }));
}

// The same install again, into the workspace environment the assistant's
// commands run in, made first when the workspace has none yet.
export async function installToWorkspace(draft: InstallDraft): Promise<void> {
  const answer = await run("install", "install", "cli-runtime:create-environment", { scope: "workspace-local" });
  if (answer === null) return;
  const id = textOf(members(answer).id);
  if (!id) return notify("install", "没能准备工作区环境，请在「环境」里创建工作区环境后再安装", true);
  await install({ ...draft, environmentId: id });
}

export async function createEnvironment(scope: string): Promise<void> {
  const answer = await run("environments", "create-environment", "cli-runtime:create-environment", { scope });
  if (answer === null) return;
  notify("environments", "已创建环境");
  await loadEnvironments();
}

export interface InstallDraft {
  installMethod: string;
  spec: string;
  toolName: string;
  environmentId: string;
}

// The install that waits for the person's approval: the approval runs it
// again, as it was asked, wherever the person gives it. Its card may come,
// and be approved, before the install's answer names its run: approvals
// given meanwhile are kept, and the answer finds its own among them.
let waitingInstall: { executionId: string; draft: InstallDraft } | null = null;
let installAsking = false;
const approvedWhileAsking = new Set<string>();

export async function install(draft: InstallDraft): Promise<void> {
  waitingInstall = null;
  installAsking = true;
  approvedWhileAsking.clear();
  change(() => ({ install: { installId: "", progress: [], summary: "", environmentId: "", installed: false, draft } }));
  const payload: Record<string, string> = { installMethod: draft.installMethod, spec: draft.spec };
  if (draft.toolName.trim()) payload.toolName = draft.toolName.trim();
  if (draft.environmentId) payload.environmentId = draft.environmentId;
  const answer = await run("install", "install", "cli-runtime:install", payload).finally(() => { installAsking = false; });
  if (answer === null) return;
  const a = members(answer);
  const execution = members(a.execution);
  const approvedAlready = approvedWhileAsking.has(textOf(execution.id));
  approvedWhileAsking.clear();
  if (textOf(a.status) === "waiting-approval" && textOf(execution.id))
    waitingInstall = { executionId: textOf(execution.id), draft };
  change((s) => ({ install: { installId: s.install?.installId ?? "", progress: s.install?.progress ?? [],
                              summary: textOf(a.summary) || textOf(a.status), environmentId: textOf(a.environmentId),
                              installed: a.installed === true, draft } }));
  if (approvedAlready && waitingInstall) return continueApprovedInstall(waitingInstall.executionId);
  await loadEnvironments();
  await loadTools();
}

// An approval of the waiting install's command runs the install.
function continueApprovedInstall(executionId: string): void {
  if (installAsking && executionId) approvedWhileAsking.add(executionId);
  if (!waitingInstall || waitingInstall.executionId !== executionId) return;
  const { draft } = waitingInstall;
  waitingInstall = null;
  void install(draft);
}

export interface RunDraft {
  program: string;
  args: string;
  cwd: string;
  background: boolean;
}

// Arguments are typed one to a line, so a space inside one needs no quoting.
export const argumentsOf = (text: string): string[] => text.split("\n").filter((line) => line.length > 0);

function readRun(execution: unknown, stdout: unknown, stderr: unknown, before: CliRun | null): CliRun {
  const e = members(execution);
  const id = textOf(e.id);
  const tails = [textOf(stdout), textOf(stderr)].filter((t) => t).join("\n");
  const live = before && before.executionId === id ? before.output : "";
  return { executionId: id, status: textOf(e.status), exitCode: exitCodeOf(e.exitCode),
           output: tails.length >= live.length ? tails : live,
           verification: before && before.executionId === id ? before.verification : "",
           limit: textOf(members(e.metadata).limitExceeded),
           refused: textOf(members(e.metadata).escalationStatus) === "denied" };
}

// A run's events may come before the answer that names it: its output and
// the word that its status changed are kept while a run is being started,
// and taken by the run the answer names.
interface UnclaimedRun {
  output: string;
  statusChanged: boolean;
}
let starting = false;
const unclaimed = new Map<string, UnclaimedRun>();

function keepUnclaimed(id: string, output: string, statusChanged: boolean): void {
  if (!starting || !id) return;
  const kept = unclaimed.get(id) ?? { output: "", statusChanged: false };
  unclaimed.set(id, { output: kept.output + output, statusChanged: kept.statusChanged || statusChanged });
}

export async function execute(draft: RunDraft): Promise<void> {
  change(() => ({ run: null }));
  const payload: Record<string, unknown> = { argv: [draft.program.trim(), ...argumentsOf(draft.args)] };
  if (draft.cwd.trim()) payload.cwd = draft.cwd.trim();
  if (draft.background) payload.usePty = true;
  starting = true;
  unclaimed.clear();
  const answer = await run("run", "execute", "cli-runtime:execute", payload).finally(() => { starting = false; });
  const early = answer === null ? undefined : unclaimed.get(textOf(members(answer).id));
  unclaimed.clear();
  if (answer === null) return;
  const a = members(answer);
  const before: CliRun | null = early ? { executionId: textOf(a.id), status: "", exitCode: null, output: early.output,
                                          verification: "", limit: "", refused: false } : null;
  change((s) => ({ run: readRun(answer, a.stdoutTail, a.stderrTail, before ?? s.run) }));
  // A status it missed (a run that already ended) is read again.
  if (early?.statusChanged) await refreshRun();
}

export async function refreshRun(): Promise<void> {
  const id = cliStore.get().run?.executionId;
  if (!id) return;
  const answer = await call("run", "poll", "cli-runtime:poll-execution", { executionId: id });
  if (answer === null) return;
  const a = members(answer);
  change((s) => (s.run?.executionId === id ? { run: readRun(a.execution, a.stdoutTail, a.stderrTail, s.run) } : {}));
}

export async function cancelRun(): Promise<void> {
  const id = cliStore.get().run?.executionId;
  if (!id) return;
  const answer = await run("run", "cancel", "cli-runtime:cancel-execution", { executionId: id });
  if (answer !== null) notify("run", "已取消");
  await refreshRun();
}

export async function verifyRun(expected: string): Promise<void> {
  const id = cliStore.get().run?.executionId;
  if (!id) return;
  const answer = await run("run", "verify", "cli-runtime:verify",
                           { executionId: id, rules: [{ type: "output_contains", stream: "stdout", text: expected }] });
  if (answer === null) return;
  const v = members(answer);
  change((s) => (s.run ? { run: { ...s.run, verification: `${textOf(v.status)}：${textOf(v.summary)}` } } : {}));
}

function settingText(value: unknown, fallback: string): string {
  if (typeof value === "number") return String(value);
  if (Array.isArray(value)) return value.filter((v) => typeof v === "string").join(", ");
  return typeof value === "string" && value.trim() ? value : fallback;
}

export async function loadAdvanced(): Promise<void> {
  const answer = await call("advanced", "advanced", "db:get-settings", {});
  if (answer === null) return;
  const stored = members(answer);
  const advanced = { ...advancedDefaults };
  for (const [field, key] of advancedKeys) advanced[field] = settingText(stored[key], advancedDefaults[field]);
  change(() => ({ advanced }));
}

// A bound is a positive whole number; the variable names are saved as typed.
export async function saveAdvanced(draft: CliAdvanced): Promise<void> {
  const changed: Record<string, unknown> = {};
  for (const [field, key] of advancedKeys) {
    const text = draft[field].trim();
    if (field === "passedEnvVars") {
      changed[key] = text;
      continue;
    }
    if (!/^[1-9][0-9]*$/.test(text)) {
      notify("advanced", "上限必须是正整数", true);
      return;
    }
    changed[key] = Number(text);
  }
  const answer = await run("advanced", "save-advanced", "db:save-settings", changed);
  if (answer === null) return;
  notify("advanced", "已保存");
  await loadAdvanced();
}

export type ApprovalScope = "once" | "session" | "always";

const dropApproval = (id: string) =>
  change((s) => ({ approvals: s.approvals.filter((a) => a.escalationId !== id) }));

export async function approve(id: string, scope: ApprovalScope): Promise<void> {
  const answer = await run("approvals", `approve:${id}`, "cli-runtime:approve-escalation", { escalationId: id, scope });
  if (answer === null) return;
  dropApproval(id);
  notify("approvals", "已批准");
  await refreshRun();
}

export async function deny(id: string, reason: string): Promise<void> {
  const payload: Record<string, string> = { escalationId: id };
  if (reason.trim()) payload.reason = reason.trim();
  const answer = await run("approvals", `deny:${id}`, "cli-runtime:deny-escalation", payload);
  if (answer === null) return;
  dropApproval(id);
  notify("approvals", "已拒绝");
  await refreshRun();
}

// How an install ended, in words.
const installEndWords: Record<string, string> = {
  completed: "完成", failed: "失败", cancelled: "已取消", "waiting-approval": "等待你的批准", running: "仍在运行",
};

let listening = false;
export function startCliEvents(): void {
  if (listening) return;
  listening = true;
  listen("runtime:event", (value) => {
    const envelope = members(value);
    const type = textOf(envelope.eventType);
    const payload = members(envelope.payload);
    if (type === "runtime:cli-escalation-requested") {
      const approval = readApproval(payload, textOf(envelope.sessionId));
      if (!approval.escalationId) return;
      change((s) => ({ approvals: [...s.approvals.filter((a) => a.escalationId !== approval.escalationId), approval] }));
    } else if (type === "runtime:cli-escalation-resolved") {
      dropApproval(textOf(payload.escalationId));
      if (textOf(payload.status) === "approved") continueApprovedInstall(textOf(payload.executionId));
    } else if (type === "runtime:cli-execution-log") {
      const id = textOf(payload.executionId);
      if (cliStore.get().run?.executionId !== id) return keepUnclaimed(id, textOf(payload.content), false);
      change((s) => (s.run?.executionId === id ? { run: { ...s.run, output: s.run.output + textOf(payload.content) } } : {}));
    } else if (type === "runtime:cli-execution-status") {
      const id = textOf(payload.executionId);
      if (cliStore.get().run?.executionId === id) void refreshRun();
      else keepUnclaimed(id, "", true);
    } else if (type === "runtime:cli-install-started") {
      change((s) => ({ install: { installId: textOf(payload.installId),
                                  progress: [`开始安装 ${textOf(payload.toolName)}（${textOf(payload.installMethod)}）`],
                                  summary: "", environmentId: textOf(payload.environmentId), installed: false,
                                  draft: s.install?.draft ?? null } }));
    } else if (type === "runtime:cli-install-finished") {
      change((s) => (s.install ? { install: { ...s.install,
                                              progress: [...s.install.progress, `安装结束：${installEndWords[textOf(payload.status)] ?? textOf(payload.status)}`],
                                              summary: textOf(payload.summary) || s.install.summary } } : {}));
    }
  });
}
