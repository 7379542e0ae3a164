// The Plugins view's state: the installed plugins, the marketplace, the
// install form's progress and the confirmation shown before a plugin is
// enabled (what its MCP servers would run and which skills it adds). It
// outlives the view and follows "plugins:changed", so a change made while
// another view is open is shown when the view comes back.
import { listen } from "../../bridge";
import { callChannel, errorText, members, numberOf, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { marketListing, readMarketEntry, type MarketEntry } from "../market_entry";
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

export interface MarketItem extends MarketEntry {
  version: string;
  displayName: string;
  capabilities: string[];
  packageAssetName: string;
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
    capabilities: textsOf(item.capabilities),
    approvalRequired: textsOf(item.approvalRequired),
    uiSlots: textsOf(item.uiSlots),
    mcpServersPath: textOf(item.mcpServersPath),
    skillsPath: textOf(item.skillsPath),
    actionsPath: textOf(item.actionsPath),
    mediaPath: textOf(item.mediaPath),
    homeWidgets: numberOf(item.homeWidgets),
    homeQuickActions: numberOf(item.homeQuickActions),
    error: textOf(item.error),
  };
}

function readMarket(value: unknown): MarketItem {
  const item = members(value);
  return {
    ...readMarketEntry(value),
    version: textOf(item.version),
    displayName: textOf(item.displayName),
    capabilities: textsOf(item.capabilities),
    packageAssetName: textOf(item.packageAssetName),
    error: textOf(item.error),
  };
}

function readServer(value: unknown): PreviewServer {
  const item = members(value);
  return {
    name: textOf(item.name),
    transport: textOf(item.transport),
    command: textOf(item.command),
    args: textsOf(item.args),
    envNames: Object.keys(members(item.env)),
    url: textOf(item.url),
  };
}

const { change, notify, run } = sectionActions<"main", PluginsState>(pluginsStore);

export async function loadPlugins(): Promise<void> {
  change(() => ({ loading: true }));
  try {
    const body = members(await callChannel("plugins:list", {}));
    const plugins = Array.isArray(body.plugins) ? body.plugins.map(readPlugin) : [];
    change(() => ({ plugins, root: textOf(body.root), loading: false }));
  } catch (error) {
    change(() => ({ loading: false }));
    notify("main", errorText(error), true);
  }
}

let stopListening: (() => void) | null = null;

// Follows "plugins:changed" once, for the life of the page.
export function followPluginChanges(): void {
  if (stopListening) return;
  stopListening = listen("plugins:changed", () => void loadPlugins());
}

export function selectPlugin(id: string | null): void {
  change(() => ({ selected: id }));
}

function syncText(answer: unknown): string {
  const sync = members(members(answer).sync);
  if (sync.success === false) return `；同步失败：${textOf(sync.error)}`;
  return "";
}

export async function installFromPath(path: string): Promise<void> {
  const done = await run("main", "install", "plugins:install", { path });
  if (done !== null) {
    const plugin = readPlugin(members(done).plugin);
    notify("main", `已安装 ${plugin.displayName} ${plugin.version}（默认关闭，确认它会运行的内容后再启用）${syncText(done)}`);
    selectPlugin(plugin.id);
  }
  await loadPlugins();
}

export async function choosePackage(folder: boolean): Promise<string | null> {
  const done = await run("main", "choose", "plugins:choose-package", { folder });
  const body = members(done);
  return body.canceled === false ? textOf(body.path) : null;
}

// Enabling first shows what would run; disabling needs no confirmation.
export async function requestEnabled(plugin: PluginItem, enabled: boolean): Promise<void> {
  if (!enabled) {
    await setEnabled(plugin.id, false);
    return;
  }
  const done = await run("main", `switch:${plugin.id}`, "plugins:preview-contributions", { pluginId: plugin.id });
  if (done === null) return;
  const body = members(done);
  const servers = Array.isArray(body.mcpServers) ? body.mcpServers.map(readServer) : [];
  const skills = Array.isArray(body.skills)
    ? body.skills.map((s) => ({ name: textOf(members(s).name), description: textOf(members(s).description) }))
    : [];
  change(() => ({ preview: { pluginId: plugin.id, servers, skills } }));
}

export function cancelPreview(): void {
  change(() => ({ preview: null }));
}

export async function setEnabled(pluginId: string, enabled: boolean): Promise<void> {
  change(() => ({ preview: null }));
  const done = await run("main", `switch:${pluginId}`, "plugins:set-enabled", { pluginId, enabled });
  if (done !== null) notify("main", `${enabled ? "已启用" : "已停用"} ${pluginId}${syncText(done)}`);
  await loadPlugins();
}

export async function uninstall(pluginId: string): Promise<void> {
  const done = await run("main", `remove:${pluginId}`, "plugins:uninstall", { pluginId });
  if (done !== null) notify("main", `已删除 ${pluginId}${syncText(done)}`);
  change((s) => ({ selected: s.selected === pluginId ? null : s.selected }));
  await loadPlugins();
}

export async function openDataDir(pluginId: string): Promise<void> {
  await run("main", `open:${pluginId}`, "plugins:open-data-dir", { pluginId });
}

export async function loadMarket(url: string): Promise<void> {
  const done = await run("main", "market", "plugins:marketplace", marketListing(url));
  if (done === null) return;
  const body = members(done);
  const market = Array.isArray(body.plugins) ? body.plugins.map(readMarket) : [];
  change(() => ({ market, marketLoaded: true }));
}

export async function installFromMarket(item: MarketItem): Promise<void> {
  const done = await run("main", `market:${item.id}`, "plugins:install-marketplace", { id: item.id, repo: item.repo });
  if (done !== null) {
    const plugin = readPlugin(members(done).plugin);
    notify("main", `已安装 ${plugin.displayName} ${plugin.version}（默认关闭）${syncText(done)}`);
  }
  await loadPlugins();
  change((s) => ({
    market: s.market.map((m) => (m.id === item.id && done !== null ? { ...m, installed: true } : m)),
  }));
}
