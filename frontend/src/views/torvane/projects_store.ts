// The torvane content projects as the Torvane view's 项目 tab shows them:
// each project's agent outputs, the user's section drafts, its learning
// candidates, the four exports and the rough cut with the paths they wrote,
// and the orchestration of a new goal from its plan to the confirmed team.
import { listen } from "../../bridge";
import { listOf, members, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";

export type ProjectSection = "list" | "drafts" | "candidates" | "exports" | "orchestration";

export const sectionIds = ["brief", "research", "script", "storyboard", "media", "publish", "review"] as const;

export interface AgentOutput {
  roleId: string;
  summary: string;
  artifact: string;
}

export interface Candidate {
  id: string;
  statement: string;
  status: string;
}

export interface ProjectDetail {
  id: string;
  goal: string;
  status: string;
  updatedAt: string;
  outputs: AgentOutput[];
  drafts: Record<string, string>;
  candidates: Candidate[];
}

// One export's outcome: what it was and the files it wrote.
export interface ExportResult {
  kind: string;
  paths: { label: string; path: string }[];
}

export interface TeamMember {
  roleId: string;
  mission: string;
  skills: string[];
}

export interface OrchestrationPlan {
  goal: string;
  runId: string;
  steps: { id: string; title: string; agentId: string }[];
  members: TeamMember[];
}

export interface CreatedRun {
  runId: string;
  runtimeTaskId: string;
  sessionId: string;
  members: string[];
  tasks: number;
}

export interface ProjectsState {
  projects: ProjectDetail[];
  selected: string;
  exports: ExportResult[];
  plan: OrchestrationPlan | null;
  created: CreatedRun | null;
  notices: Partial<Record<ProjectSection, Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export const projectsStore = liveStore<ProjectsState>({
  projects: [], selected: "", exports: [], plan: null, created: null, notices: {}, busy: {},
});

const { change, notify, run, call } = sectionActions<ProjectSection, ProjectsState>(projectsStore);

function readProject(value: unknown): ProjectDetail {
  const p = members(value);
  const metadata = members(p.metadata);
  const drafts: Record<string, string> = {};
  for (const [section, draft] of Object.entries(members(metadata.sectionDrafts))) drafts[section] = textOf(members(draft).content);
  return {
    id: textOf(p.id), goal: textOf(p.goal), status: textOf(p.status), updatedAt: textOf(p.updatedAt),
    outputs: listOf(metadata.orchestrationOutputs, (item) => {
      const o = members(item);
      return { roleId: textOf(o.roleId), summary: textOf(o.summary), artifact: textOf(o.artifact) };
    }).filter((o) => o.roleId !== ""),
    drafts,
    candidates: listOf(p.learningCandidates, (item) => {
      const c = members(item);
      return { id: textOf(c.id).trim(), statement: textOf(c.statement), status: textOf(c.status) || "pending" };
    }).filter((c) => c.id !== ""),
  };
}

// Puts a changed project in place of the one with its id.
function replaceProject(value: unknown): void {
  const project = readProject(value);
  change((s) => ({ projects: s.projects.map((p) => (p.id === project.id ? project : p)) }));
}

export async function loadProjects(): Promise<void> {
  const listed = await call("list", "list", "torvane:list-projects", {});
  if (listed === null) return;
  const projects = listOf(members(listed).items, readProject);
  change((s) => ({
    projects,
    selected: projects.some((p) => p.id === s.selected) ? s.selected : (projects[0]?.id ?? ""),
  }));
}

export function selectProject(id: string): void {
  change(() => ({ selected: id, exports: [] }));
}

export async function saveSectionDraft(projectId: string, sectionId: string, content: string): Promise<boolean> {
  const saved = await run("drafts", "draft", "torvane:project-section-update", { projectId, sectionId, content });
  if (saved === null) return false;
  replaceProject(members(saved).project);
  notify("drafts", `已保存 ${sectionId} 草稿`);
  return true;
}

export async function decideCandidate(projectId: string, candidateId: string, status: "accepted" | "rejected"): Promise<void> {
  const done = await run("candidates", `candidate:${candidateId}`, "torvane:learning-candidate-update",
                         { projectId, candidateId, status });
  if (done === null) return;
  replaceProject(members(done).project);
  notify("candidates", status === "accepted" ? "已采纳，已记入长期记忆" : "已拒绝");
}

export const exportKinds = [
  { channel: "torvane:review-report-export", label: "导出审稿报告",
    paths: [["jsonPath", "JSON"], ["markdownPath", "Markdown"]] },
  { channel: "torvane:publish-package-export", label: "导出发布包",
    paths: [["jsonPath", "JSON"], ["markdownPath", "Markdown"], ["coverBriefPath", "封面说明"]] },
  { channel: "torvane:xhs-package-export", label: "导出小红书包",
    paths: [["jsonPath", "JSON"], ["markdownPath", "Markdown"], ["layoutPath", "轮播布局"], ["imageManifestPath", "图片清单"]] },
  { channel: "torvane:media-plan-export", label: "导出媒体计划",
    paths: [["path", "JSON"], ["concatPath", "粗剪清单"], ["readmePath", "README"]] },
  { channel: "torvane:media-plan-render", label: "渲染粗剪", paths: [["path", "粗剪视频"]] },
] as const;

export async function runExport(projectId: string, kind: (typeof exportKinds)[number]): Promise<void> {
  const done = await run("exports", kind.channel, kind.channel, { projectId });
  if (done === null) return;
  const answer = members(done);
  replaceProject(answer.project);
  const result: ExportResult = {
    kind: kind.label,
    paths: kind.paths.map(([key, label]) => ({ label, path: textOf(answer[key]) })).filter((p) => p.path !== ""),
  };
  change((s) => ({ exports: [result, ...s.exports.filter((e) => e.kind !== kind.label)] }));
  notify("exports", `${kind.label}完成`);
}

export async function planOrchestration(goal: string): Promise<void> {
  change(() => ({ plan: null, created: null }));
  const plan = await run("orchestration", "plan", "torvane:orchestration-plan", { goal });
  if (plan === null) return;
  const p = members(plan);
  const graph = members(p.graph);
  const steps = listOf(graph.nodes, (node) => {
    const n = members(node);
    return { id: textOf(n.id), title: textOf(n.title), agentId: textOf(n.agentId) };
  });
  const used = new Set(steps.map((s) => s.agentId));
  const team: TeamMember[] = [];
  for (const spec of listOf(p.agentSpecs, members)) {
    const roleId = textOf(spec.id);
    if (!used.has(roleId) || team.some((m) => m.roleId === roleId)) continue;
    team.push({ roleId, mission: textOf(spec.mission), skills: textsOf(spec.allowedSkills) });
  }
  change(() => ({ plan: { goal, runId: textOf(p.runId), steps, members: team } }));
}

// The user saw the team and its division of labour and confirmed it here.
export async function confirmTeam(goal: string): Promise<void> {
  const created = await run("orchestration", "create", "torvane:orchestration-create-run",
                            { goal, userConfirmedTeamPlan: true });
  if (created === null) return;
  const c = members(created);
  const snapshot = members(c.snapshot);
  change(() => ({
    created: {
      runId: textOf(c.runId), runtimeTaskId: textOf(c.runtimeTaskId), sessionId: textOf(c.sessionId),
      members: listOf(snapshot.members, (m) => textOf(members(m).roleId)),
      tasks: Array.isArray(snapshot.tasks) ? snapshot.tasks.length : 0,
    },
  }));
  notify("orchestration", "团队已创建，任务等待运行");
}

let following = false;

// Another space has other projects: what was shown of this one goes.
export function followProjects(): void {
  if (following) return;
  following = true;
  listen("space:changed", () => {
    change(() => ({ projects: [], selected: "", exports: [], plan: null, created: null, notices: {} }));
    void loadProjects();
  });
}
