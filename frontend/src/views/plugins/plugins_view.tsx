// The Plugins view ("插件"): the installed plugins with their on/off switches,
// installing from a folder or a ZIP path, the plugin marketplace, and one
// plugin's details. Enabling first lists what the plugin would run (each MCP
// server's transport, command, arguments and variable names, or its address,
// and its skills) and waits for the user's confirmation. Slot files are
// listed by name, never loaded into the window; everything read from a
// plugin or the registry is shown as text.
import { render } from "preact";
import { useState } from "preact/hooks";
import { Marketplace } from "../../components/marketplace";
import { useLiveStore } from "../live_store";
import {
  cancelPreview, choosePackage, followPluginChanges, installFromMarket, installFromPath, loadMarket, loadPlugins,
  openDataDir, pluginsStore, requestEnabled, selectPlugin, setEnabled, uninstall,
  type EnablePreview, type MarketItem, type PluginItem, type PluginsState,
} from "./plugins_store";
import "./plugins.css";

function PluginRow({ state, plugin }: { state: PluginsState; plugin: PluginItem }) {
  const switching = state.busy[`switch:${plugin.id}`] === true;
  return (
    <li class={`plugin-row${state.selected === plugin.id ? " active" : ""}`} data-plugin={plugin.id}>
      <button type="button" class="plugin-open" onClick={() => selectPlugin(plugin.id)}>
        <span class="plugin-name">{plugin.displayName}</span>
        <span class="plugin-mark">{plugin.version}</span>
        <span class="muted">{plugin.marketplace}</span>
      </button>
      <label class="plugin-switch">
        {/* Keyed by the stored state: the box always shows what the back end holds. */}
        <input key={plugin.enabled ? "on" : "off"} type="checkbox" aria-label={`启用 ${plugin.id}`}
               checked={plugin.enabled} disabled={switching}
               onChange={(event) => void requestEnabled(plugin, event.currentTarget.checked)} />
        {plugin.enabled ? "已启用" : "已关闭"}
      </label>
      {plugin.error && <p class="plugin-row-error error">{plugin.error}</p>}
    </li>
  );
}

function EnableConfirmation({ preview }: { preview: EnablePreview }) {
  return (
    <section class="plugin-confirm" data-confirm={preview.pluginId}>
      <h3>启用 {preview.pluginId}？</h3>
      <p>启用后，下列 MCP 服务器会在需要时由本机启动或连接：</p>
      {preview.servers.length === 0 && <p class="muted">没有 MCP 服务器。</p>}
      <ul class="plugin-servers">
        {preview.servers.map((server) => (
          <li key={server.name} data-server={server.name}>
            <span class="plugin-name">{server.name}</span> <span class="plugin-mark">{server.transport}</span>
            {server.command && <p class="plugin-command">命令：<code>{server.command}</code></p>}
            {server.args.length > 0 && <p class="plugin-command">参数：<code>{server.args.join(" ")}</code></p>}
            {server.envNames.length > 0 && <p class="muted">环境变量：{server.envNames.join("、")}</p>}
            {server.url && <p class="plugin-command">地址：<code>{server.url}</code></p>}
          </li>
        ))}
      </ul>
      <p>技能：{preview.skills.length === 0 ? "无" : preview.skills.map((s) => s.name).join("、")}</p>
      <button type="button" class="approve" onClick={() => void setEnabled(preview.pluginId, true)}>确认启用</button>
      <button type="button" onClick={cancelPreview}>取消</button>
    </section>
  );
}

function PathLine({ label, path }: { label: string; path: string }) {
  if (!path) return null;
  return <li>{label}：<code>{path}</code></li>;
}

function PluginDetails({ state }: { state: PluginsState }) {
  const [confirming, setConfirming] = useState<string | null>(null);
  const plugin = state.plugins.find((p) => p.id === state.selected);
  if (!plugin) return <p class="muted">选择左侧的插件查看详情。</p>;
  return (
    <section class="plugin-details" data-details={plugin.id}>
      <h3>{plugin.displayName} <span class="muted">{plugin.id}</span></h3>
      {plugin.description && <p>{plugin.description}</p>}
      {plugin.error && <p class="error">{plugin.error}</p>}
      <ul class="plugin-facts">
        <li>版本：{plugin.version}</li>
        <li>能力：{plugin.capabilities.length ? plugin.capabilities.join("、") : "无"}</li>
        <li>需确认的能力：{plugin.approvalRequired.length ? plugin.approvalRequired.join("、") : "无"}</li>
        <li>界面位置：{plugin.uiSlots.length ? plugin.uiSlots.join("、") : "无"}</li>
        <li>首页组件：{plugin.homeWidgets}，快捷操作：{plugin.homeQuickActions}</li>
        <PathLine label="插件目录" path={plugin.root} />
        <PathLine label="数据目录" path={plugin.dataDir} />
        <PathLine label="MCP 配置" path={plugin.mcpServersPath} />
        <PathLine label="技能目录" path={plugin.skillsPath} />
        <PathLine label="动作" path={plugin.actionsPath} />
        <PathLine label="媒体" path={plugin.mediaPath} />
      </ul>
      <button type="button" disabled={state.busy[`open:${plugin.id}`] === true}
              onClick={() => void openDataDir(plugin.id)}>打开数据目录</button>
      {confirming !== plugin.id ? (
        <button type="button" class="plugin-remove" onClick={() => setConfirming(plugin.id)}>删除</button>
      ) : (
        <span class="plugin-remove-confirm">
          删除插件及其已安装的文件？
          <button type="button" class="reject" onClick={() => { setConfirming(null); void uninstall(plugin.id); }}>
            确认删除
          </button>
          <button type="button" onClick={() => setConfirming(null)}>取消</button>
        </span>
      )}
    </section>
  );
}

function InstallForm({ state }: { state: PluginsState }) {
  const [path, setPath] = useState("");
  const busy = state.busy.install === true;
  const choose = async (folder: boolean) => {
    const chosen = await choosePackage(folder);
    if (chosen) setPath(chosen);
  };
  return (
    <form class="plugin-install" onSubmit={(event) => { event.preventDefault(); void installFromPath(path); }}>
      <h3>从本机安装</h3>
      <input type="text" aria-label="插件路径" placeholder="插件文件夹或 ZIP 压缩包的路径" value={path}
             onInput={(event) => setPath(event.currentTarget.value)} />
      <button type="button" disabled={busy} onClick={() => void choose(false)}>选择…</button>
      <button type="button" disabled={busy} onClick={() => void choose(true)}>选择文件夹…</button>
      <button type="submit" class="plugin-install-button" disabled={busy || path.trim() === ""}>
        {busy ? "安装中…" : "安装"}
      </button>
      {busy && <progress aria-label="安装进度" />}
      <p class="muted">新安装的插件默认关闭，启用前会列出它将运行的内容。</p>
    </form>
  );
}

function marketVersion(item: MarketItem) {
  return item.version && <span class="plugin-mark">{item.version}</span>;
}

// What a market entry says of the plugin beyond its description.
function marketFacts(item: MarketItem) {
  return (
    <>
      {item.capabilities.length > 0 && <p class="muted">能力：{item.capabilities.join("、")}</p>}
      {item.packageAssetName && <p class="muted">安装包：{item.packageAssetName}</p>}
      {item.error && <p class="error">{item.error}</p>}
    </>
  );
}

function PluginsView() {
  const state = useLiveStore(pluginsStore);
  return (
    <div class="plugins-view">
      <div class="plugins-list">
        <h2>插件</h2>
        {state.notices.main && (
          <p class={`plugins-notice ${state.notices.main.error ? "error" : "muted"}`}>{state.notices.main.text}</p>
        )}
        {state.preview && <EnableConfirmation preview={state.preview} />}
        {state.loading && state.plugins.length === 0 && <p class="muted">加载中…</p>}
        {!state.loading && state.plugins.length === 0 && <p class="muted">还没有安装插件。</p>}
        <ul>
          {state.plugins.map((plugin) => <PluginRow key={plugin.id} state={state} plugin={plugin} />)}
        </ul>
        <InstallForm state={state} />
        <Marketplace kind="plugin" title="插件市场" emptyText="市场里没有插件。" items={state.market}
                     loaded={state.marketLoaded} busy={state.busy} load={(url) => void loadMarket(url)}
                     install={(item) => void installFromMarket(item)} entryName={(item) => item.displayName || item.name}
                     afterName={marketVersion} afterDescription={marketFacts} refused={(item) => item.error !== ""} />
      </div>
      <PluginDetails state={state} />
    </div>
  );
}

export function renderPlugins(root: HTMLElement): () => void {
  root.replaceChildren();
  followPluginChanges();
  render(<PluginsView />, root);
  void loadPlugins();
  return () => render(null, root);
}
