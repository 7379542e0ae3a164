// The application frame: the navigation between the views and the view area.
import "./theme.css";
import "./style.css";
import { startCliEvents } from "./views/cli/cli_store";
import { renderChat } from "./views/chat/chat_view";
import { startMediaJobEvents } from "./views/media_jobs/media_jobs_store";
import { startMigrationDialog } from "./views/migration_dialog";
import { startTeamRoutes } from "./views/team/team_store";
import { showPendingDocketCount } from "./views/team/team_nav_count";
import { mountSpaceSwitcher } from "./views/spaces/space_switcher";
import { startWorkspaceLostNotice } from "./views/workspace/workspace_lost_notice";

// A view with live state answers how to take it down again.
type Render = (root: HTMLElement) => void | (() => void);

interface View {
  id: string;
  title: string;
  // The first screen's view is part of the page's own script (`render`);
  // every other view's code is read the first time it opens (`load`).
  render?: Render;
  load?: () => Promise<Render>;
}

// Only views that exist are listed: a view joins when its subsystem lands.
const views: View[] = [
  { id: "chat", title: "对话", render: renderChat },
  { id: "manuscripts", title: "稿件",
    load: () => import("./views/manuscripts/manuscripts_view").then((m) => m.renderManuscripts) },
  { id: "knowledge", title: "知识库",
    load: () => import("./views/knowledge/knowledge_view").then((m) => m.renderKnowledge) },
  { id: "memory", title: "记忆",
    load: () => import("./views/memory/memory_view").then((m) => m.renderMemory) },
  { id: "subjects", title: "主体",
    load: () => import("./views/subjects/subjects_view").then((m) => m.renderSubjects) },
  { id: "brand-workspace", title: "品牌",
    load: () => import("./views/brand_workspace/brand_workspace_view").then((m) => m.renderBrandWorkspace) },
  { id: "media", title: "媒体库",
    load: () => import("./views/media_library/media_library_view").then((m) => m.renderMediaLibrary) },
  { id: "generation", title: "生成",
    load: () => import("./views/generation/generation_tabs").then((m) => m.renderGenerationViews) },
  { id: "covers", title: "封面工作室",
    load: () => import("./views/covers/covers_view").then((m) => m.renderCovers) },
  { id: "archives", title: "档案",
    load: () => import("./views/archives").then((m) => m.renderArchives) },
  { id: "automation", title: "自动化",
    load: () => import("./views/automation").then((m) => m.renderAutomation) },
  { id: "runs", title: "任务与运行",
    load: () => import("./views/runs/runs_view").then((m) => m.renderRuns) },
  { id: "team", title: "团队",
    load: () => import("./views/team/team_view").then((m) => m.renderTeam) },
  { id: "advisors", title: "智囊团",
    load: () => import("./views/advisors/advisors_view").then((m) => m.renderAdvisors) },
  { id: "wander", title: "漫步",
    load: () => import("./views/wander/wander_view").then((m) => m.renderWander) },
  { id: "cli", title: "命令行",
    load: () => import("./views/cli/cli_view").then((m) => m.renderCli) },
  { id: "scheduler", title: "定时任务",
    load: () => import("./views/scheduler/scheduler_view").then((m) => m.renderScheduler) },
  { id: "torvane", title: "Torvane",
    load: () => import("./views/torvane/torvane_view").then((m) => m.renderTorvane) },
  { id: "ai-workspace", title: "AI 工作区",
    load: () => import("./views/ai_workspace").then((m) => m.renderAiWorkspace) },
  { id: "mcp", title: "MCP",
    load: () => import("./views/mcp/mcp_view").then((m) => m.renderMcp) },
  { id: "skills", title: "技能",
    load: () => import("./views/skills/skills_view").then((m) => m.renderSkills) },
  { id: "plugins", title: "插件",
    load: () => import("./views/plugins/plugins_view").then((m) => m.renderPlugins) },
  { id: "account", title: "账号",
    load: () => import("./views/account/account_view").then((m) => m.renderAccount) },
  { id: "platform-accounts", title: "平台账号",
    load: () => import("./views/platform_accounts/platform_accounts_view").then((m) => m.renderPlatformAccounts) },
  { id: "settings", title: "设置",
    load: () => import("./views/settings").then((m) => m.renderSettings) },
  { id: "logs", title: "日志",
    load: () => import("./views/logs").then((m) => m.renderLogs) },
];

// The window's theme follows the system's preference for light or dark
// (theme.css holds both sets of colours).
function followSystemTheme(): void {
  const light = window.matchMedia("(prefers-color-scheme: light)");
  const apply = () => { document.documentElement.dataset.theme = light.matches ? "light" : "dark"; };
  apply();
  light.addEventListener("change", apply);
}

// A view whose code could not be read says so in its place.
function viewLoadFailure(title: string, error: unknown): HTMLElement {
  const message = document.createElement("p");
  message.className = "error";
  message.textContent = `${title}页面加载失败：${error instanceof Error ? error.message : String(error)}`;
  return message;
}

function mount(): void {
  const root = document.getElementById("root");
  if (!root) return;
  const nav = document.createElement("nav");
  const brand = document.createElement("div");
  brand.className = "brand";
  brand.textContent = "Ovanta";
  const switcher = document.createElement("div");
  nav.append(brand, switcher);
  mountSpaceSwitcher(switcher);
  const main = document.createElement("main");
  const links = new Map<string, HTMLButtonElement>();
  let leave: void | (() => void);
  // The views whose code has been read, and the view opened last: one whose
  // code is still being read when another opens is not shown.
  const loaded = new Map<string, Render>();
  let opening = 0;
  // Each view opens at its top, however it was reached (the sidebar or a
  // link inside another view) and however far the view before was scrolled.
  const show = (view: View, render: Render) => {
    loaded.set(view.id, render);
    main.scrollTop = 0;
    leave = render(main);
    main.scrollTop = 0;
  };
  // "#view" or "#view/part": the part names a tab of the view.
  const open = (id: string) => {
    const view = views.find((v) => v.id === id.split("/")[0]) ?? views[0];
    for (const [viewId, link] of links) link.classList.toggle("active", viewId === view.id);
    if (leave) leave();
    leave = undefined;
    const turn = ++opening;
    const render = view.render ?? loaded.get(view.id);
    if (render) {
      show(view, render);
    } else if (view.load) {
      main.replaceChildren();
      view.load().then(
        (read) => { if (turn === opening) show(view, read); },
        (error) => { if (turn === opening) main.replaceChildren(viewLoadFailure(view.title, error)); },
      );
    }
    if (location.hash !== `#${view.id}` && !location.hash.startsWith(`#${view.id}/`))
      history.replaceState(null, "", `#${view.id}`);
  };
  for (const view of views) {
    const link = document.createElement("button");
    link.textContent = view.title;
    link.addEventListener("click", () => {
      history.replaceState(null, "", `#${view.id}`);
      open(view.id);
    });
    links.set(view.id, link);
    if (view.id === "team") showPendingDocketCount(link, view.title);
    nav.append(link);
  }
  // Beside the sidebar, a column: the page's notices, each on a row of its
  // own above the view, never lying over it, then the view.
  const column = document.createElement("div");
  column.className = "page-column";
  const notices = document.createElement("div");
  notices.className = "page-notices";
  column.append(notices, main);
  root.replaceChildren(nav, column);
  // A link inside a view (such as the chat's way to the account view) names
  // the view to open in the address's fragment.
  window.addEventListener("hashchange", () => open(location.hash.slice(1)));
  open(location.hash.slice(1) || "chat");
}

followSystemTheme();
mount();
startMigrationDialog();
// A workspace folder moved or deleted while the app runs is said once, whatever view is open.
startWorkspaceLostNotice(document.querySelector<HTMLElement>(".page-notices") ?? document.body);
startTeamRoutes();
// Approvals a command asks for while another view is open still reach their cards.
startCliEvents();
// Media jobs that change while another view is open keep their latest state.
startMediaJobEvents();
