// The MCP view ("MCP"): the configured servers with their transport, command
// line or address, switch and status; a form to add one (saved switched
// off); before a server is switched on or connected, a dialog shows the
// program, arguments, folder and variable names (or the address) and asks;
// for a server that runs in the sandbox it says so, names the code from the
// workspace its approval covers (or cannot), and asks whether it may use
// the network (off unless the person allows it);
// a server whose approved files changed says so on its row, in the panel
// and in 工具诊断, with a button that asks again;
// the connection detail or error, the server's tools and a test call; the
// local import, the tool diagnostics and the hooks. Everything a server or
// a file sends is shown as text.
import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import {
  askToImport, askToLaunch, callTool, cancelImport, cancelLaunch, chooseNetwork, confirmLaunch, disableServer, disconnectServer,
  editServer, emptyDraft, importLocal, stopEditing, mcpStore, refreshMcp, registerHook, removeHook, removeServer, saveServer, testServer,
  type McpItem, type McpState, type ServerDraft,
} from "./mcp_store";
import { localTime } from "../time_text";
import { Field } from "../../components/field";
import { productNameWord, stateWord } from "../words";
import { serverCodeStatement, serverRefuseHint } from "../cli/approval_words";
import { shownName } from "../../components/unseen_characters";
import "./mcp.css";

// The words of a server whose approval does not stand, on its row, in the
// panel and in 工具诊断 alike.
const changedWords = "它的文件已改动，需要重新批准";

function statusOf(item: McpItem): string {
  if (!item.launchApproved) return item.programChanged ? changedWords : "等待批准";
  const sandbox = item.confined ? (item.networkApproved ? " · 沙箱中运行，可联网" : " · 沙箱中运行，不联网") : "";
  if (item.session) return `已连接 · 工具 ${item.session.toolCount} · 最近使用 ${localTime(item.session.lastUsedAt)}${sandbox}`;
  return `未连接${sandbox}`;
}

// The probe's summary ("initialized <server> (<protocol>) · tools n · …"),
// in the person's words; any other text (a failure) as it is.
function detailWords(detail: string): string {
  const m = /^initialized (.+) \((.+)\) · tools (\d+) · resources (\d+) · templates (\d+) · (.+)$/.exec(detail);
  if (!m) return detail;
  const strategy = m[6] === "persistent" ? "保持连接" : m[6];
  return `已连接 ${m[1]}（协议 ${m[2]}） · 工具 ${m[3]} 个 · 资源 ${m[4]} 个 · 资源模板 ${m[5]} 个 · ${strategy}`;
}

function commandLine(item: McpItem): string {
  const server = item.server;
  if (server.url) return `${server.transport} ${server.url}`;
  return [server.command ?? "", ...(server.args ?? [])].map(shownName).join(" ");
}

function ServerRow({ item, state }: { item: McpItem; state: McpState }) {
  const id = item.server.id;
  return (
    <li class={`mcp-server${state.selected === id ? " selected" : ""}`}>
      <div class="mcp-server-head">
        <span class="mcp-server-name">{item.server.name}</span>
        <span class="mcp-transport">{item.server.transport}</span>
        <span class="mcp-status">{statusOf(item)}</span>
        {item.programChanged && !item.launchApproved && (
          <button class="mcp-primary" disabled={state.busy} onClick={() => askToLaunch(item, item.server.enabled ? "test" : "enable")}>
            重新批准
          </button>
        )}
      </div>
      <code class="mcp-command">{commandLine(item)}</code>
      <div class="mcp-row">
        <label class="mcp-switch">
          <input type="checkbox" aria-label={`启用 ${item.server.name}`} checked={item.server.enabled} disabled={state.busy}
                 onChange={() => (item.server.enabled ? void disableServer(id) : askToLaunch(item, "enable"))} />
          启用
        </label>
        <button disabled={state.busy} onClick={() => (item.launchApproved ? void testServer(id) : askToLaunch(item, "test"))}>连接测试</button>
        <button disabled={state.busy || !item.session} onClick={() => void disconnectServer(id)}>断开</button>
        <button disabled={state.busy} onClick={() => editServer(item)}>编辑</button>
        <button disabled={state.busy} onClick={() => void removeServer(id)}>删除</button>
      </div>
    </li>
  );
}

function LaunchDialog({ state }: { state: McpState }) {
  const question = state.question;
  if (!question) return null;
  return (
    <div class="mcp-dialog" role="dialog" aria-label="确认启动 MCP 服务器">
      <h3>{question.url ? "将连接这个地址" : "将运行这个程序"}</h3>
      {question.url ? (
        <p>地址：<code class="mcp-dialog-url">{question.url}</code></p>
      ) : (
        <>
          <p>程序：<code class="mcp-dialog-program">{shownName(question.program ?? "")}</code></p>
          <p>参数：</p>
          <ul class="mcp-dialog-args">{question.args.map((arg, i) => <li key={i}><code>{shownName(arg)}</code></li>)}</ul>
          <p>文件夹：<code>{question.cwd === null ? "（应用的工作文件夹）" : shownName(question.cwd)}</code></p>
          <p>环境变量：<span class="mcp-dialog-env">{question.envNames.join(", ") || "（无）"}</span></p>
          {question.confined ? (
            <>
              <p class="mcp-dialog-reach">
                {question.network
                  ? "它的程序、参数、文件夹或环境变量指向工作区，那里的文件助手可以改写，所以它在沙箱中运行，看不到你的个人文件夹和应用的数据。"
                  : "它的程序、参数、文件夹或环境变量指向工作区，那里的文件助手可以改写，所以它在沙箱中运行：只能读写工作区和命令环境，看不到你的个人文件夹和应用的数据。"}
              </p>
              {question.codeNotes.length > 0 ? (
                <>
                  <p class="mcp-dialog-statement">{serverCodeStatement(question.codeNotes)}</p>
                  <details class="mcp-dialog-details">
                    <summary>详情</summary>
                    <ul class="mcp-dialog-code">{question.codeNotes.map((note, i) => <li key={i}>{note}</li>)}</ul>
                  </details>
                </>
              ) : null}
              <label class="mcp-switch">
                <input type="checkbox" aria-label="允许它联网" checked={question.network}
                       onChange={(event) => chooseNetwork(event.currentTarget.checked)} />
                允许它联网
              </label>
              <p class="mcp-dialog-network">
                {question.network
                  ? "它可以联网，但联网时看不到工作区和命令环境：它运行的是你批准这一刻它自己文件夹的只读副本，助手之后改写的代码它不会运行，工作区里的文件它也读写不到。它的文件一变，就要重新批准，联网也要重新允许。文件夹太大（超过 100,000 个文件和文件夹或 1,024 MB）时不能让它联网。"
                  : "它不能联网，也连不到本机上的其他服务。"}
              </p>
            </>
          ) : (
            <p class="mcp-dialog-reach">它不在沙箱中运行：以你的身份运行，能读写你能读写的文件，可以联网。</p>
          )}
        </>
      )}
      {!question.url ? <p class="mcp-dialog-refuse muted">{serverRefuseHint}</p> : null}
      <div class="mcp-row">
        <button class="mcp-primary" onClick={() => void confirmLaunch()}>允许并启动</button>
        <button onClick={() => cancelLaunch()}>取消</button>
      </div>
    </div>
  );
}

function AddForm({ state }: { state: McpState }) {
  const [draft, setDraft] = useDraft<ServerDraft>(state.editing ?? emptyDraft, [state.editing]);
  const set = (edit: Partial<ServerDraft>) => setDraft((current) => ({ ...current, ...edit }));
  const editing = state.editing !== null;
  const text = (label: string, key: keyof ServerDraft, placeholder = "", shown = label) => (
    <Field label={shown}>
      <input type="text" aria-label={label} placeholder={placeholder} value={draft[key] as string}
             onInput={(event) => set({ [key]: event.currentTarget.value } as Partial<ServerDraft>)} />
    </Field>
  );
  return (
    <section class="mcp-add">
      <h3>{editing ? `编辑 ${state.editing?.name ?? ""}` : "添加服务器"}</h3>
      <form onSubmit={(event) => { event.preventDefault(); void saveServer(draft).then((ok) => ok && setDraft(emptyDraft)); }}>
        {editing ? null : text("名称", "name", "字母、数字、- 和 _")}
        <Field label="类型">
          <select aria-label="类型" value={draft.kind} onChange={(event) => set({ kind: event.currentTarget.value as ServerDraft["kind"] })}>
            <option value="command">本地程序（stdio）</option>
            <option value="url">网络地址</option>
          </select>
        </Field>
        {draft.kind === "command" ? (
          <>
            {text("程序", "command", "例如 npx")}
            <Field label="参数（每行一个）">
              <textarea aria-label="参数" placeholder="每行一个参数" value={draft.args}
                        onInput={(event) => set({ args: event.currentTarget.value })} />
            </Field>
            {draft.env.map((row, i) => (
              <div class="mcp-row" key={i}>
                <Field label="变量名">
                  <input type="text" aria-label="变量名" value={row.name}
                         onInput={(event) => set({ env: draft.env.map((r, j) => (j === i ? { ...r, name: event.currentTarget.value } : r)) })} />
                </Field>
                <Field label="变量值">
                  <input type="password" aria-label="变量值" value={row.value}
                         onInput={(event) => set({ env: draft.env.map((r, j) => (j === i ? { ...r, value: event.currentTarget.value } : r)) })} />
                </Field>
                <button type="button" onClick={() => set({ env: draft.env.filter((_, j) => j !== i) })}>移除</button>
              </div>
            ))}
            <button type="button" onClick={() => set({ env: [...draft.env, { name: "", value: "" }] })}>添加环境变量</button>
            {text("文件夹", "cwd", "可选", "工作文件夹")}
          </>
        ) : (
          <>
            {text("地址", "url", "https://…")}
            <Field label="传输方式">
              <select aria-label="传输方式" value={draft.transport} onChange={(event) => set({ transport: event.currentTarget.value })}>
                <option value="streamable-http">streamable-http</option>
                <option value="sse">sse</option>
              </select>
            </Field>
            {text("令牌变量", "bearerTokenEnvVar", "可选", "存放令牌的环境变量名")}
          </>
        )}
        <div class="mcp-row">
          {text("启动超时", "startupTimeoutMs", "毫秒", "启动超时（毫秒）")}
          {text("调用超时", "toolTimeoutMs", "毫秒", "工具超时（毫秒）")}
          <Field label="确认方式">
            <select aria-label="确认方式" value={draft.approvalMode} onChange={(event) => set({ approvalMode: event.currentTarget.value })}>
              <option value="destructive">可能修改数据时确认</option>
              <option value="always">每次确认</option>
              <option value="never">从不确认</option>
            </select>
          </Field>
        </div>
        <div class="mcp-row">
          <button type="submit" class="mcp-primary" disabled={state.busy}>保存</button>
          {editing && <button type="button" onClick={() => stopEditing()}>取消编辑</button>}
        </div>
      </form>
    </section>
  );
}

function Detail({ state }: { state: McpState }) {
  const [tool, setTool] = useState("");
  const [args, setArgs] = useState("{}");
  if (!state.selected) return null;
  const item = state.items.find((i) => i.server.id === state.selected);
  if (item && !item.launchApproved)
    return (
      <section class="mcp-detail">
        <h3>连接</h3>
        <p class="mcp-detail-text">{statusOf(item)}</p>
      </section>
    );
  return (
    <section class="mcp-detail">
      <h3>连接</h3>
      {state.detail !== null && <p class={`mcp-detail-text${state.detailError ? " error" : ""}`}>{detailWords(state.detail)}</p>}
      {state.tools.length > 0 && (
        <>
          <h4>工具</h4>
          <ul class="mcp-tools">{state.tools.map((t) => <li key={t.name}><code>{t.name}</code> {t.description}</li>)}</ul>
          <form class="mcp-call" onSubmit={(event) => { event.preventDefault(); void callTool(state.selected ?? "", tool, args); }}>
            <select aria-label="工具" value={tool} onChange={(event) => setTool(event.currentTarget.value)}>
              <option value="">选择工具</option>
              {state.tools.map((t) => <option key={t.name} value={t.name}>{t.name}</option>)}
            </select>
            <textarea aria-label="调用参数" value={args} onInput={(event) => setArgs(event.currentTarget.value)} />
            <button type="submit" disabled={state.busy || tool === ""}>试调用</button>
          </form>
          {state.callResult !== null && <pre class="mcp-call-result">{state.callResult}</pre>}
        </>
      )}
    </section>
  );
}

// A server's diagnostic says what its row says where its approval does not
// stand (the listing counts a switched-on server as available).
function diagnosticWord(state: McpState, entry: McpState["diagnostics"][number]): string {
  const item = state.items.find((i) => `mcp_server:${i.server.id}` === entry.name);
  if (item && item.server.enabled && !item.launchApproved) return item.programChanged ? "需要重新批准" : "等待批准";
  return stateWord(entry.availabilityStatus);
}

function Extras({ state }: { state: McpState }) {
  const [event, setEvent] = useState("tool");
  const [matcher, setMatcher] = useState("");
  return (
    <>
      <section class="mcp-import">
        <h3>本地配置</h3>
        {state.importWarning ? (
          <div class="mcp-warning" role="alertdialog">
            <p>导入会用本机配置文件中的服务器替换现在的列表；导入的服务器都不会启用。</p>
            <button class="mcp-primary" onClick={() => void importLocal()}>替换并导入</button>
            <button onClick={() => cancelImport()}>取消</button>
          </div>
        ) : (
          <button disabled={state.busy} onClick={() => askToImport()}>从本机配置导入</button>
        )}
      </section>
      <section class="mcp-diagnostics">
        <h3>工具诊断</h3>
        <ul>{state.diagnostics.map((d) => <li key={d.name}>{productNameWord(d.displayName)} · {diagnosticWord(state, d)}</li>)}</ul>
      </section>
      <section class="mcp-hooks">
        <h3>钩子</h3>
        <ul>
          {state.hooks.map((h) => (
            <li key={h.id}>{h.event} · {h.type}{h.matcher ? ` · ${h.matcher}` : ""}
              <button onClick={() => void removeHook(h.id)}>移除</button></li>
          ))}
        </ul>
        <form class="mcp-row" onSubmit={(e) => { e.preventDefault(); void registerHook(event, "log", matcher); }}>
          <input type="text" aria-label="钩子事件" value={event} onInput={(e) => setEvent(e.currentTarget.value)} />
          <input type="text" aria-label="匹配" value={matcher} placeholder="匹配（可选）" onInput={(e) => setMatcher(e.currentTarget.value)} />
          <button type="submit">添加钩子</button>
        </form>
      </section>
    </>
  );
}

function McpView() {
  const state = useLiveStore(mcpStore);
  useEffect(() => void refreshMcp(), []);
  return (
    <div class="mcp">
      <h2>MCP 服务器</h2>
      {state.notice && <p class={`mcp-notice${state.notice.error ? " error" : ""}`}>{state.notice.text}</p>}
      <LaunchDialog state={state} />
      {state.items.length === 0 ? <p class="muted">还没有 MCP 服务器。</p> : (
        <ul class="mcp-servers">{state.items.map((item) => <ServerRow key={item.server.id} item={item} state={state} />)}</ul>
      )}
      <Detail state={state} />
      <AddForm state={state} />
      <Extras state={state} />
    </div>
  );
}

export function renderMcp(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<McpView />, root);
  return () => render(null, root);
}
