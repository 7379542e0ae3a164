// The application frame: the navigation between the views and the view area.
import "./theme.css";
import "./style.css";
import { renderAccount } from "./views/account/account_view";
import { renderAdvisors } from "./views/advisors/advisors_view";
import { renderAiWorkspace } from "./views/ai_workspace";
import { renderArchives } from "./views/archives";
import { renderBrandWorkspace } from "./views/brand_workspace/brand_workspace_view";
import { renderAutomation } from "./views/automation";
import { renderCli } from "./views/cli/cli_view";
import { startCliEvents } from "./views/cli/cli_store";
import { renderChat } from "./views/chat/chat_view";
import { renderCovers } from "./views/covers/covers_view";
import { renderKnowledge } from "./views/knowledge/knowledge_view";
import { renderLogs } from "./views/logs";
import { renderManuscripts } from "./views/manuscripts/manuscripts_view";
import { renderMcp } from "./views/mcp/mcp_view";
import { renderMediaLibrary } from "./views/media_library/media_library_view";
import { renderGenerationViews } from "./views/generation/generation_tabs";
import { startMediaJobEvents } from "./views/media_jobs/media_jobs_store";
import { renderMemory } from "./views/memory/memory_view";
import { renderPlatformAccounts } from "./views/platform_accounts/platform_accounts_view";
import { renderPlugins } from "./views/plugins/plugins_view";
import { renderRuns } from "./views/runs/runs_view";
import { startMigrationDialog } from "./views/migration_dialog";
import { renderScheduler } from "./views/scheduler/scheduler_view";
import { renderSettings } from "./views/settings";
import { renderSkills } from "./views/skills/skills_view";
import { renderSubjects } from "./views/subjects/subjects_view";
import { renderTorvane } from "./views/torvane/torvane_view";
import { renderWander } from "./views/wander/wander_view";
import { startTeamRoutes } from "./views/team/team_store";
import { renderTeam } from "./views/team/team_view";
import { showPendingDocketCount } from "./views/team/team_nav_count";
import { mountSpaceSwitcher } from "./views/spaces/space_switcher";

interface View {
  id: string;
  title: string;
  // A view with live state answers how to take it down again.
  render: (root: HTMLElement) => void | (() => void);
}

// Only views that exist are listed: a view joins when its subsystem lands.
const views: View[] = [
  { id: "chat", title: "对话", render: renderChat },
  { id: "manuscripts", title: "稿件", render: renderManuscripts },
  { id: "knowledge", title: "知识库", render: renderKnowledge },
  { id: "memory", title: "记忆", render: renderMemory },
  { id: "subjects", title: "主体", render: renderSubjects },
  { id: "brand-workspace", title: "品牌", render: renderBrandWorkspace },
  { id: "media", title: "媒体库", render: renderMediaLibrary },
  { id: "generation", title: "生成", render: renderGenerationViews },
  { id: "covers", title: "封面工作室", render: renderCovers },
  { id: "archives", title: "档案", render: renderArchives },
  { id: "automation", title: "自动化", render: renderAutomation },
  { id: "runs", title: "任务与运行", render: renderRuns },
  { id: "team", title: "团队", render: renderTeam },
  { id: "advisors", title: "智囊团", render: renderAdvisors },
  { id: "wander", title: "漫步", render: renderWander },
  { id: "cli", title: "命令行", render: renderCli },
  { id: "scheduler", title: "定时任务", render: renderScheduler },
  { id: "torvane", title: "Torvane", render: renderTorvane },
  { id: "ai-workspace", title: "AI 工作区", render: renderAiWorkspace },
  { id: "mcp", title: "MCP", render: renderMcp },
  { id: "skills", title: "技能", render: renderSkills },
  { id: "plugins", title: "插件", render: renderPlugins },
  { id: "account", title: "账号", render: renderAccount },
  { id: "platform-accounts", title: "平台账号", render: renderPlatformAccounts },
  { id: "settings", title: "设置", render: renderSettings },
  { id: "logs", title: "日志", render: renderLogs },
];

// The window's theme follows the system's preference for light or dark
// (theme.css holds both sets of colours).
function followSystemTheme(): void {
  const light = window.matchMedia("(prefers-color-scheme: light)");
  const apply = () => { document.documentElement.dataset.theme = light.matches ? "light" : "dark"; };
  apply();
  light.addEventListener("change", apply);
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
  // "#view" or "#view/part": the part names a tab of the view.
  const open = (id: string) => {
    const view = views.find((v) => v.id === id.split("/")[0]) ?? views[0];
    for (const [viewId, link] of links) link.classList.toggle("active", viewId === view.id);
    if (leave) leave();
    leave = view.render(main);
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
  root.replaceChildren(nav, main);
  // A link inside a view (such as the chat's way to the account view) names
  // the view to open in the address's fragment.
  window.addEventListener("hashchange", () => open(location.hash.slice(1)));
  open(location.hash.slice(1) || "chat");
}

followSystemTheme();
mount();
startMigrationDialog();
startTeamRoutes();
// Approvals a command asks for while another view is open still reach their cards.
startCliEvents();
// Media jobs that change while another view is open keep their latest state.
startMediaJobEvents();
