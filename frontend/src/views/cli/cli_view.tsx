// The command-line view ("命令行"): the tools the runtime finds (those of the
// command environments and the ones run lately first, a filter over the
// list, a search, a tool's detail with path, version, source, health, the
// manifest's command count and help excerpt), a command's diagnosis, the managed environments, an install
// with its progress and summary, a run with its live output, status, 取消 and
// verification, and the approvals waiting for the user. Every text the
// runtime answers is shown as text.
import { render } from "preact";
import { useMemo } from "preact/hooks";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import { ApprovalCards } from "./cli_approval_card";
import {
  cancelRun, cliStore, createEnvironment, diagnose, execute, filteredTools, inspectTool, install, installToWorkspace, loadAdvanced,
  loadEnvironments, loadTools, orderedTools, refreshRun, saveAdvanced, searchTools, startCliEvents, verifyRun, type CliAdvanced, type CliEnvironment, type CliState,
  type InstallDraft, type RunDraft, type Section,
} from "./cli_store";
import { Field } from "../../components/field";
import { localDateTime } from "../time_text";
import { stateWord } from "../words";
import "./cli.css";

function NoticeLine({ state, section }: { state: CliState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`cli-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

function Tools({ state }: { state: CliState }) {
  const [query, setQuery] = useDraft("", []);
  const [filter, setFilter] = useDraft("", []);
  const shown = useMemo(() => filteredTools(orderedTools(state.tools), filter), [state.tools, filter]);
  const detail = state.detail;
  return (
    <section class="cli-tools">
      <h3>工具</h3>
      <div class="cli-form">
        <Field label="搜索命令" wide>
          <input aria-label="搜索命令" value={query} onInput={(e) => setQuery(e.currentTarget.value)} />
        </Field>
        <button disabled={!!state.busy.search} onClick={() => void searchTools(query)}>搜索</button>
        <button disabled={!!state.busy.tools} onClick={() => void loadTools()}>刷新</button>
      </div>
      <NoticeLine state={state} section="tools" />
      {state.tools.length > 0 && (
        <div class="cli-form cli-tool-filter">
          <Field label="筛选工具" wide>
            <input aria-label="筛选工具" value={filter} placeholder="按名称筛选下面的工具"
                   onInput={(e) => setFilter(e.currentTarget.value)} />
          </Field>
          <span class="muted cli-tool-count">
            {shown.length === state.tools.length ? `共 ${state.tools.length} 个` : `显示 ${shown.length} / ${state.tools.length} 个`}
          </span>
        </div>
      )}
      <ul class="cli-tool-list">
        {shown.map((t) => (
          <li key={t.id} class="cli-tool" data-tool={t.executable || t.name}>
            <button class="cli-tool-open" onClick={() => void inspectTool(t.executable || t.name)}>{t.name || t.executable}</button>
            <span class="cli-tool-version">{t.version}</span>
            {t.environmentId !== "" && <span class="cli-tool-mark">命令环境</span>}
            {t.environmentId === "" && t.lastUsedAt !== null && (
              <span class="cli-tool-mark muted">最近使用 {localDateTime(t.lastUsedAt)}</span>
            )}
            <span class="cli-status" data-status={t.health}>{stateWord(t.health)}</span>
          </li>
        ))}
      </ul>
      {state.tools.length > 0 && shown.length === 0 && <p class="muted">没有名称包含“{filter.trim()}”的工具</p>}
      {state.truncated ? <p class="muted">结果已截断</p> : null}
      <NoticeLine state={state} section="detail" />
      {detail ? (
        <dl class="cli-detail">
          <dt>名称</dt><dd class="cli-detail-name">{detail.name}</dd>
          <dt>路径</dt><dd class="cli-detail-path">{detail.resolvedPath}</dd>
          <dt>版本</dt><dd class="cli-detail-version">{detail.version || "-"}</dd>
          <dt>来源</dt><dd class="cli-detail-source">{sourceWords[detail.source] ?? detail.source}</dd>
          <dt>状态</dt><dd class="cli-detail-health">{stateWord(detail.health)}</dd>
          <dt>子命令</dt><dd class="cli-detail-commands">{detail.commandCount}</dd>
          <dt>帮助摘录</dt><dd><pre class="cli-detail-help">{detail.helpExcerpt}</pre></dd>
        </dl>
      ) : null}
    </section>
  );
}

function Diagnose({ state }: { state: CliState }) {
  const [command, setCommand] = useDraft("", []);
  return (
    <section class="cli-diagnose">
      <h3>诊断</h3>
      <div class="cli-form">
        <Field label="诊断命令" wide>
          <input aria-label="诊断命令" value={command} onInput={(e) => setCommand(e.currentTarget.value)} />
        </Field>
        <button disabled={!!state.busy.diagnose || !command.trim()} onClick={() => void diagnose(command)}>诊断</button>
      </div>
      <NoticeLine state={state} section="diagnose" />
      {state.diagnosis ? <p class="cli-diagnosis">{state.diagnosis}</p> : null}
    </section>
  );
}

const environmentScopes: [string, string][] = [
  ["app-global", "应用全局"], ["workspace-local", "工作区"], ["task-ephemeral", "任务临时"],
];
const scopeWord = (scope: string) =>
  environmentScopes.find(([value]) => value === scope || value === scope.replace(/_/g, "-"))?.[1] ?? scope;

// Where a tool was found.
const sourceWords: Record<string, string> = {
  system: "系统", app_managed: "应用管理", workspace_managed: "工作区管理", user_declared: "手动添加",
};

// A run's state as the person reads it.
const runStatusWords: Record<string, string> = {
  "waiting-approval": "等待批准", awaiting_escalation: "等待批准", pending: "等待", running: "运行中",
  completed: "已完成", failed: "失败", cancelled: "已取消",
};
const runStatusWord = (status: string) => runStatusWords[status] ?? stateWord(status);

// Where an environment stands, as a person knows it: a workspace's by the
// workspace folder 设置 names (its own folder, named by a hash, only on
// hover), any other by its folder.
const environmentPlace = (e: CliEnvironment) =>
  e.workspaceRoot !== "" && e.scope.replace(/_/g, "-") === "workspace-local" ? e.workspaceRoot : e.rootPath;

function Environments({ state }: { state: CliState }) {
  const [scope, setScope] = useDraft("app-global", []);
  return (
    <section class="cli-environments">
      <h3>环境</h3>
      <ul>
        {state.environments.map((e) => (
          <li key={e.id} class="cli-environment">
            <span class="cli-status" data-scope={e.scope}>{scopeWord(e.scope)}</span>
            <span class="cli-environment-root" title={e.rootPath}>{environmentPlace(e)}</span>
            <span class="cli-environment-tools">{e.installedToolIds.join("、") || "无工具"}</span>
          </li>
        ))}
      </ul>
      <div class="cli-form">
        <Field label="环境范围">
          <select aria-label="环境范围" value={scope} onChange={(e) => setScope(e.currentTarget.value)}>
            {environmentScopes.map(([value, label]) => <option key={value} value={value}>{label}</option>)}
          </select>
        </Field>
        <button disabled={!!state.busy["create-environment"]} onClick={() => void createEnvironment(scope)}>创建环境</button>
      </div>
      <NoticeLine state={state} section="environments" />
    </section>
  );
}

const installMethods = ["npm", "pnpm", "python", "uv", "cargo", "go", "binary", "manual"];

function Install({ state }: { state: CliState }) {
  const [draft, setDraft] = useDraft<InstallDraft>({ installMethod: "npm", spec: "", toolName: "", environmentId: "" }, []);
  const edit = (key: keyof InstallDraft) => (e: { currentTarget: { value: string } }) =>
    setDraft((d) => ({ ...d, [key]: e.currentTarget.value }));
  return (
    <section class="cli-install">
      <h3>安装</h3>
      <div class="cli-form">
        <Field label="安装方式">
          <select aria-label="安装方式" value={draft.installMethod} onChange={edit("installMethod")}>
            {installMethods.map((m) => <option key={m} value={m}>{m}</option>)}
          </select>
        </Field>
        <Field label="安装规格（包名或地址）" wide>
          <input aria-label="安装规格" value={draft.spec} onInput={edit("spec")} />
        </Field>
        <Field label="工具名称">
          <input aria-label="工具名称" value={draft.toolName} onInput={edit("toolName")} />
        </Field>
        <Field label="安装环境">
          <select aria-label="安装环境" value={draft.environmentId} onChange={edit("environmentId")}>
            <option value="">自动选择</option>
            {state.environments.map((e) => <option key={e.id} value={e.id}>{`${scopeWord(e.scope)} · ${environmentPlace(e)}`}</option>)}
          </select>
        </Field>
        <button disabled={!!state.busy.install || !draft.spec.trim()} onClick={() => void install(draft)}>
          {state.busy.install ? "安装中…" : "安装"}
        </button>
      </div>
      <NoticeLine state={state} section="install" />
      {state.install ? (
        <div class="cli-install-progress">
          <ul>{state.install.progress.map((line, i) => <li key={i}>{line}</li>)}</ul>
          {state.install.summary && state.install.summary !== state.notices.install?.text
            ? <p class="cli-install-summary">{state.install.summary}</p> : null}
          <InstallPlace state={state} />
        </div>
      ) : null}
    </section>
  );
}

// What a tool in the workspace environment costs: the assistant's commands
// write that environment, so a run the person approves never takes its
// programs or packages, and the tool itself is never run with more.
const workspaceCost =
  "工作区命令环境里装的程序和 Python 包，助手的命令可以改写它们：所以经你批准（比如联网）的命令运行时不会带上它们，直接运行这个工具的命令也不能申请额外权限。";

// Where an installed tool went and who can run it: the assistant's commands
// in a chat run in the workspace environment only, so a tool elsewhere is
// offered again there.
function InstallPlace({ state }: { state: CliState }) {
  const done = state.install;
  if (!done || !done.installed || !done.environmentId) return null;
  const environment = state.environments.find((e) => e.id === done.environmentId);
  const scope = (environment?.scope ?? "").replace(/_/g, "-");
  const where = environment ? `${scopeWord(scope)}环境（${environmentPlace(environment)}）` : "所选环境";
  if (scope === "workspace-local")
    return <p class="cli-install-place">{`装在${where}：对话中助手运行的命令和这里的「运行」都能用它。${workspaceCost}`}</p>;
  const draft = done.draft;
  return (
    <p class="cli-install-place">
      {`装在${where}：这里的「运行」能用它，但对话中助手运行的命令只用工作区环境，找不到它。要让助手也能用，请安装到 工作区。${workspaceCost}`}
      {draft ? (
        <button disabled={!!state.busy.install} onClick={() => void installToWorkspace(draft)}>安装到 工作区</button>
      ) : null}
    </p>
  );
}

function Run({ state }: { state: CliState }) {
  const [draft, setDraft] = useDraft<RunDraft>({ program: "", args: "", cwd: "", background: false }, []);
  const [expected, setExpected] = useDraft("", [state.run?.executionId]);
  const current = state.run;
  const running = current !== null && (current.status === "running" || current.status === "pending" ||
                                        current.status === "waiting-approval");
  return (
    <section class="cli-run">
      <h3>运行</h3>
      <div class="cli-form cli-run-form">
        <Field label="程序" wide>
          <input aria-label="程序" value={draft.program} onInput={(e) => setDraft((d) => ({ ...d, program: e.currentTarget.value }))} />
        </Field>
        <Field label="参数（每行一个）" wide>
          <textarea aria-label="参数（每行一个）" rows={3} value={draft.args}
                    onInput={(e) => setDraft((d) => ({ ...d, args: e.currentTarget.value }))} />
        </Field>
        <Field label="工作目录（可不填）" wide>
          <input aria-label="工作目录" value={draft.cwd} onInput={(e) => setDraft((d) => ({ ...d, cwd: e.currentTarget.value }))} />
        </Field>
        <label>
          <input type="checkbox" aria-label="后台运行" checked={draft.background}
                 onChange={(e) => setDraft((d) => ({ ...d, background: e.currentTarget.checked }))} />
          后台运行
        </label>
        <button disabled={!!state.busy.execute || !draft.program.trim()} onClick={() => void execute(draft)}>
          {state.busy.execute ? "运行中…" : "运行"}
        </button>
      </div>
      <NoticeLine state={state} section="run" />
      {current ? (
        <div class="cli-execution" data-execution={current.executionId}>
          <p>
            <span class="cli-run-status cli-status" data-status={current.status}>
              {current.refused ? "已拒绝" : runStatusWord(current.status)}
            </span>
            {current.exitCode !== null ? <span class="cli-run-exit">退出码 {current.exitCode}</span> : null}
            {current.limit ? <span class="cli-run-limit error">{current.limit}</span> : null}
            <button disabled={!!state.busy.poll} onClick={() => void refreshRun()}>刷新</button>
            <button disabled={!running || !!state.busy.cancel} onClick={() => void cancelRun()}>取消</button>
          </p>
          <pre class="cli-run-output">{current.output}</pre>
          <div class="cli-form">
            <Field label="期望输出" wide>
              <input aria-label="期望输出" value={expected} onInput={(e) => setExpected(e.currentTarget.value)} />
            </Field>
            <button disabled={!!state.busy.verify || !expected} onClick={() => void verifyRun(expected)}>验证</button>
          </div>
          {current.verification ? <p class="cli-run-verification">{current.verification}</p> : null}
        </div>
      ) : null}
    </section>
  );
}

const advancedFields: [keyof CliAdvanced, string][] = [
  ["maxProcesses", "进程数上限"],
  ["maxMemoryMb", "内存上限（MB）"],
  ["maxCpuSeconds", "CPU 时间上限（秒）"],
  ["backgroundLimitSeconds", "后台运行时长上限（秒）"],
];

// The bounds of every command the agent runs and the variables of the app's
// environment it gets beyond the base set (PATH, HOME, LANG/LC_*, TERM, TZ,
// the proxies when it may reach the network).
function Advanced({ state }: { state: CliState }) {
  const [draft, setDraft] = useDraft<CliAdvanced>(state.advanced, [state.advanced]);
  const edit = (key: keyof CliAdvanced) => (e: { currentTarget: { value: string } }) =>
    setDraft((d) => ({ ...d, [key]: e.currentTarget.value }));
  return (
    <details class="cli-advanced">
      <summary>高级</summary>
      <div class="cli-advanced-fields">
        {advancedFields.map(([key, label]) => (
          <label key={key}>
            {label}
            <input aria-label={label} inputMode="numeric" value={draft[key]} onInput={edit(key)} />
          </label>
        ))}
        <label>
          额外传递的环境变量
          <input aria-label="额外传递的环境变量" placeholder="例如 GOPATH, JAVA_HOME" value={draft.passedEnvVars}
                 onInput={edit("passedEnvVars")} />
        </label>
      </div>
      <p class="muted">命令只获得 PATH、HOME、LANG/LC_*、TERM、TZ（允许联网时另有代理变量）和这里列出的变量。</p>
      <button disabled={!!state.busy["save-advanced"]} onClick={() => void saveAdvanced(draft)}>保存</button>
      <NoticeLine state={state} section="advanced" />
    </details>
  );
}

function CliView() {
  const state = useLiveStore(cliStore);
  return (
    <div class="cli">
      <ApprovalCards />
      <div class="cli-layout">
        <div class="cli-column">
          <Run state={state} />
          <Install state={state} />
        </div>
        <div class="cli-column">
          <Tools state={state} />
          <Diagnose state={state} />
          <Environments state={state} />
          <Advanced state={state} />
        </div>
      </div>
    </div>
  );
}

export function renderCli(root: HTMLElement): () => void {
  root.replaceChildren();
  startCliEvents();
  void loadTools();
  void loadEnvironments();
  void loadAdvanced();
  render(<CliView />, root);
  return () => render(null, root);
}
