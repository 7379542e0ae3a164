// The Plugins view's state: the installed plugins, the marketplace, the
// install form's progress and the confirmation shown before a plugin is
// enabled (what its MCP servers would run and which skills it adds). It
// outlives the view and follows "plugins:changed", so a change made while
// another view is open is shown when the view comes back.
import { listen } from "../../bridge";
import { callChannel, errorText, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export interface PluginItem {
  id: string;
  displayName: string;
  version: string;
  marketplace: string;
  enabled: boolean;
  description: string;
  root: string;
  dataDir: string;
  capabilities: string[];
  approvalRequired: string[];
  uiSlots: string[];
  mcpServersPath: string;
  skillsPath: string;
  actionsPath: string;
  mediaPath: string;
  homeWidgets: number;
  homeQuickActions: number;
  error: string;
}

export interface MarketItem {
  id: string;
  name: string;
  author: string;
  description: string;
  repo: string;
  version: string;
  displayName: string;
  capabilities: string[];
  packageAssetName: string;
  installed: boolean;
  error: string;
}

export interface PreviewServer {
  name: string;
  transport: string;
  command: string;
  args: string[];
  envNames: string[];
  url: string;
}

export interface PreviewSkill {
  name: string;
  description: string;
}

// What enabling one plugin would start, shown for the user's confirmation.
export interface EnablePreview {
  pluginId: string;
  servers: PreviewServer[];
  skills: PreviewSkill[];
}

// One notice line for the whole view.
export interface PluginsState extends SectionState<"main"> {
  plugins: PluginItem[];
  root: string;
  loading: boolean;
  selected: string | null;
  market: MarketItem[];
  marketLoaded: boolean;
  preview: EnablePreview | null;
}

export const pluginsStore = liveStore<PluginsState>({
  plugins: [],
  root: "",
  loading: false,
  selected: null,
  market: [],
  marketLoaded: false,
  busy: {},
  notices: {},
  preview: null,
});

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

function count(value: unknown): number {
  return typeof value === "number" ? value : 0;
}

function readPlugin(value: unknown): PluginItem {
  const item = members(value);
  return {
    id: textOf(item.id),
    displayName: textOf(item.displayName),
    version: textOf(item.version),
    marketplace: textOf(item.marketplace),
    enabled: item.enabled === true,
    description: textOf(item.description),
    root: textOf(item.root),
    dataDir: textOf(item.dataDir),
    capabilities: texts(item.capabilities),
    approvalRequired: texts(item.approvalRequired),
    uiSlots: texts(item.uiSlots),
    mcpServersPath: textOf(item.mcpServersPath),
    skillsPath: textOf(item.skillsPath),
    actionsPath: textOf(item.actionsPath),
    mediaPath: textOf(item.mediaPath),
    homeWidgets: count(item.homeWidgets),
    homeQuickActions: count(item.homeQuickActions),
    error: textOf(item.error),
  };
}

function readMarket(value: unknown): MarketItem {
  const item = members(value);
  return {
    id: textOf(item.id),
    name: textOf(item.name),
    author: textOf(item.author),
    description: textOf(item.description),
    repo: textOf(item.repo),
    version: textOf(item.version),
    displayName: textOf(item.displayName),
    capabilities: texts(item.capabilities),
    packageAssetName: textOf(item.packageAssetName),
    installed: item.installed === true,
    error: textOf(item.error),
  };
}

function readServer(value: unknown): PreviewServer {
  const item = members(value);
  return {
    name: textOf(item.name),
    transport: textOf(item.transport),
    command: textOf(item.command),
    args: texts(item.args),
    envNames: Object.keys(members(item.env)),
    url: textOf(item.url),
  };
}

const actions = sectionActions<"main", PluginsState>(pluginsStore);

function setNotice(text: string, error: boolean): void {
  actions.notify("main", text, error);
}

// The reply, or undefined when the call failed (its text is then the notice).
async function busyCall(key: string, channel: string, payload: unknown): Promise<unknown> {
  const done = await actions.run("main", key, channel, payload);
  return done === null ? undefined : done;
}

export async function loadPlugins(): Promise<void> {
  pluginsStore.update((s) => ({ ...s, loading: true }));
  try {
    const body = members(await callChannel("plugins:list", {}));
    const plugins = Array.isArray(body.plugins) ? body.plugins.map(readPlugin) : [];
    pluginsStore.update((s) => ({ ...s, plugins, root: textOf(body.root), loading: false }));
  } catch (error) {
    pluginsStore.update((s) => ({ ...s, loading: false }));
    setNotice(errorText(error), true);
  }
}

let stopListening: (() => void) | null = null;

// Follows "plugins:changed" once, for the life of the page.
export function followPluginChanges(): void {
  if (stopListening) return;
  stopListening = listen("plugins:changed", () => void loadPlugins());
}

export function selectPlugin(id: string | null): void {
  pluginsStore.update((s) => ({ ...s, selected: id }));
}

function syncText(answer: unknown): string {
  const sync = members(members(answer).sync);
  if (sync.success === false) return `；同步失败：${textOf(sync.error)}`;
  return "";
}

export async function installFromPath(path: string): Promise<void> {
  const done = await busyCall("install", "plugins:install", { path });
  if (done !== undefined) {
    const plugin = readPlugin(members(done).plugin);
    setNotice(`已安装 ${plugin.displayName} ${plugin.version}（默认关闭，确认它会运行的内容后再启用）${syncText(done)}`, false);
    selectPlugin(plugin.id);
  }
  await loadPlugins();
}

export async function choosePackage(folder: boolean): Promise<string | null> {
  const done = await busyCall("choose", "plugins:choose-package", { folder });
  const body = members(done);
  return body.canceled === false ? textOf(body.path) : null;
}

// Enabling first shows what would run; disabling needs no confirmation.
export async function requestEnabled(plugin: PluginItem, enabled: boolean): Promise<void> {
  if (!enabled) {
    await setEnabled(plugin.id, false);
    return;
  }
  const done = await busyCall(`switch:${plugin.id}`, "plugins:preview-contributions", { pluginId: plugin.id });
  if (done === undefined) return;
  const body = members(done);
  const servers = Array.isArray(body.mcpServers) ? body.mcpServers.map(readServer) : [];
  const skills = Array.isArray(body.skills)
    ? body.skills.map((s) => ({ name: textOf(members(s).name), description: textOf(members(s).description) }))
    : [];
  pluginsStore.update((s) => ({ ...s, preview: { pluginId: plugin.id, servers, skills } }));
}

export function cancelPreview(): void {
  pluginsStore.update((s) => ({ ...s, preview: null }));
}

export async function setEnabled(pluginId: string, enabled: boolean): Promise<void> {
  pluginsStore.update((s) => ({ ...s, preview: null }));
  const done = await busyCall(`switch:${pluginId}`, "plugins:set-enabled", { pluginId, enabled });
  if (done !== undefined) setNotice(`${enabled ? "已启用" : "已停用"} ${pluginId}${syncText(done)}`, false);
  await loadPlugins();
}

export async function uninstall(pluginId: string): Promise<void> {
  const done = await busyCall(`remove:${pluginId}`, "plugins:uninstall", { pluginId });
  if (done !== undefined) setNotice(`已删除 ${pluginId}${syncText(done)}`, false);
  pluginsStore.update((s) => ({ ...s, selected: s.selected === pluginId ? null : s.selected }));
  await loadPlugins();
}

export async function openDataDir(pluginId: string): Promise<void> {
  await busyCall(`open:${pluginId}`, "plugins:open-data-dir", { pluginId });
}

export async function loadMarket(url: string): Promise<void> {
  const done = await busyCall("market", "plugins:marketplace", url.trim() ? { url } : {});
  if (done === undefined) return;
  const body = members(done);
  const market = Array.isArray(body.plugins) ? body.plugins.map(readMarket) : [];
  pluginsStore.update((s) => ({ ...s, market, marketLoaded: true }));
}

export async function installFromMarket(item: MarketItem): Promise<void> {
  const done = await busyCall(`market:${item.id}`, "plugins:install-marketplace", { id: item.id, repo: item.repo });
  if (done !== undefined) {
    const plugin = readPlugin(members(done).plugin);
    setNotice(`已安装 ${plugin.displayName} ${plugin.version}（默认关闭）${syncText(done)}`, false);
  }
  await loadPlugins();
  pluginsStore.update((s) => ({
    ...s,
    market: s.market.map((m) => (m.id === item.id && done !== undefined ? { ...m, installed: true } : m)),
  }));
}
