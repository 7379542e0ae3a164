// The torvane agent as the Torvane view shows it: the profile's documents and
// onboarding state, the ten-step initialization form with its saved draft,
// the synthesis's outcome, the five-question conversation, the runner's live
// status, the content projects and an orchestration preview. It outlives the
// view, so a synthesis started before the user left still shows its outcome,
// and the runner's status events keep arriving meanwhile.
import { listen } from "../../bridge";
import { members, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";

export type { Notice };

export type Section = "profile" | "form" | "synthesis" | "chat" | "docs" | "runner" | "projects" | "plan";

export interface SliderStep {
  key: string;
  kind: "slider";
  title: string;
  left: string;
  right: string;
}

export interface ChoiceStep {
  key: string;
  kind: "choice";
  title: string;
  options: { id: string; label: string }[];
}

export type FormStep = SliderStep | ChoiceStep;

// The seven style axes, then the three choices.
export const formSteps: FormStep[] = [
  { key: "contentVsCommerce", kind: "slider", title: "经营重心", left: "内容", right: "商业" },
  { key: "personaVsBrand", kind: "slider", title: "信任来源", left: "品牌", right: "人设" },
  { key: "consistencyVsVirality", kind: "slider", title: "品牌节奏", left: "一致性", right: "爆发力" },
  { key: "authorityPosture", kind: "slider", title: "账号气质", left: "亲近自然", right: "专业判断" },
  { key: "emotionalTemperature", kind: "slider", title: "情绪浓度", left: "冷静", right: "感染力" },
  { key: "salesExplicitness", kind: "slider", title: "转化表达", left: "隐性", right: "显性" },
  { key: "structureValue", kind: "slider", title: "正文组织", left: "故事", right: "框架" },
  {
    key: "primaryModel", kind: "choice", title: "经营模式",
    options: [
      { id: "content-account", label: "纯内容账号" }, { id: "brand-commerce", label: "品牌带货" },
      { id: "service-conversion", label: "高客单服务转化" }, { id: "persona-commerce", label: "人设带货" },
    ],
  },
  {
    key: "rolePosition", kind: "choice", title: "账号角色",
    options: [
      { id: "advisor", label: "专业顾问" }, { id: "founder", label: "品牌主理人" },
      { id: "experimenter", label: "真实试错者" }, { id: "experienced", label: "有经验的过来人" },
    ],
  },
  {
    key: "openingPreference", kind: "choice", title: "开头方式",
    options: [{ id: "hook", label: "偏强判断钩子" }, { id: "observational", label: "偏观察式开头" }],
  },
];

export interface Documents {
  agent: string;
  soul: string;
  identity: string;
  brandProfile: string;
  bootstrap: string;
}

export interface Summary {
  headline: string;
  chips: string[];
  lines: string[];
}

export interface Synthesis {
  summary: Summary;
  mode: string;
  errors: string[];
  skillPath: string;
}

export interface ChatLine {
  from: "user" | "agent";
  text: string;
}

export interface Project {
  id: string;
  goal: string;
  status: string;
  platform: string;
  contentFormat: string;
  updatedAt: string;
}

export interface PlanStep {
  id: string;
  title: string;
  agentId: string;
  skillIds: string[];
}

export interface Plan {
  platform: string;
  contentFormat: string;
  steps: PlanStep[];
  edges: number;
}

export interface TorvaneState {
  loaded: boolean;
  completed: boolean;
  profileRoot: string;
  docs: Documents;
  stepIndex: number;
  answers: Record<string, string | number>;
  synthesis: Synthesis | null;
  chat: ChatLine[];
  chatDone: boolean;
  runner: Record<string, unknown>;
  projects: Project[];
  plan: Plan | null;
  notices: Partial<Record<Section, Notice>>;
  busy: Partial<Record<string, boolean>>;
}

const emptyDocs: Documents = { agent: "", soul: "", identity: "", brandProfile: "", bootstrap: "" };

const initial: TorvaneState = {
  loaded: false, completed: false, profileRoot: "", docs: emptyDocs, stepIndex: 0, answers: {}, synthesis: null,
  chat: [], chatDone: false, runner: {}, projects: [], plan: null, notices: {}, busy: {},
};

export const torvaneStore = liveStore<TorvaneState>(initial);

const { change, notify, run, call } = sectionActions<Section, TorvaneState>(torvaneStore);

function readAnswers(value: unknown): Record<string, string | number> {
  const out: Record<string, string | number> = {};
  for (const [key, item] of Object.entries(members(value)))
    if (typeof item === "string" || typeof item === "number") out[key] = item;
  return out;
}

function readSummary(value: unknown): Summary {
  const m = members(value);
  return { headline: textOf(m.headline), chips: textsOf(m.chips), lines: textsOf(m.lines) };
}

function readOnboarding(state: unknown): Partial<TorvaneState> {
  const s = members(state);
  const draft = members(members(s.uiFlow).draft);
  const step = typeof draft.stepIndex === "number" ? draft.stepIndex : 0;
  return {
    completed: textOf(s.completedAt).trim() !== "",
    stepIndex: Math.max(0, Math.min(formSteps.length - 1, Math.floor(step))),
    answers: readAnswers(draft.answers),
  };
}

export async function loadProfile(): Promise<void> {
  const bundle = await call("profile", "load", "torvane:profile:get-bundle", {});
  if (bundle === null) return;
  const b = members(bundle);
  change(() => ({
    loaded: true,
    profileRoot: textOf(b.profileRoot),
    docs: {
      agent: textOf(b.agent), soul: textOf(b.soul), identity: textOf(b.identity),
      brandProfile: textOf(b.brandProfile), bootstrap: textOf(b.bootstrap),
    },
    ...readOnboarding(b.onboardingState),
  }));
}

// Keeps the step's answer and moves to `next`; the draft is saved each time.
export async function saveStep(answers: Record<string, string | number>, next: number): Promise<boolean> {
  const stepIndex = Math.max(0, Math.min(formSteps.length - 1, next));
  const saved = await run("form", "save", "torvane:profile:save-initialization-progress", { stepIndex, answers });
  if (saved === null) return false;
  change(() => ({ answers, stepIndex }));
  return true;
}

export async function generateProfile(answers: Record<string, string | number>): Promise<void> {
  const done = await run("synthesis", "generate", "torvane:profile:complete-initialization", { answers });
  if (done === null) return;
  const d = members(done);
  const meta = members(members(d.styleProfile).metadata);
  change(() => ({
    synthesis: {
      summary: readSummary(d.summary),
      mode: textOf(meta.generationMode),
      errors: textsOf(meta.generationErrors),
      skillPath: textOf(members(d.skill).path),
    },
  }));
  await loadProfile();
}

export async function sendOnboarding(input: string): Promise<void> {
  change((s) => ({ chat: input ? [...s.chat, { from: "user", text: input }] : s.chat }));
  const turn = await run("chat", "turn", "torvane:profile:onboarding-turn", { input });
  if (turn === null) return;
  const t = members(turn);
  if (t.handled !== true) {
    change(() => ({ chatDone: true }));
    notify("chat", "设定已完成，这里不再提问。");
    return;
  }
  const result = members(t.result);
  change((s) => ({
    chat: [...s.chat, { from: "agent", text: textOf(result.responseText) }],
    chatDone: result.completed === true,
  }));
  if (result.completed === true) await loadProfile();
}

export async function saveDocument(docType: string, markdown: string): Promise<boolean> {
  const saved = await run("docs", `save:${docType}`, "torvane:profile:update-doc", { docType, markdown });
  if (saved === null) return false;
  notify("docs", `已保存 ${textOf(members(saved).fileName)}`);
  await loadProfile();
  return true;
}

function readProject(value: unknown): Project {
  const p = members(value);
  return {
    id: textOf(p.id), goal: textOf(p.goal), status: textOf(p.status), platform: textOf(p.platform),
    contentFormat: textOf(p.contentFormat), updatedAt: textOf(p.updatedAt),
  };
}

export async function loadRunner(): Promise<void> {
  const status = await call("runner", "status", "torvane:runner-status", {});
  if (status !== null) change(() => ({ runner: members(status) }));
  const listed = await call("projects", "list", "torvane:list-projects", {});
  if (listed !== null) {
    const items = members(listed).items;
    change(() => ({ projects: Array.isArray(items) ? items.map(readProject) : [] }));
  }
}

export async function previewPlan(goal: string): Promise<void> {
  const plan = await run("plan", "plan", "torvane:orchestration-plan", { goal });
  if (plan === null) return;
  const graph = members(members(plan).graph);
  const nodes = Array.isArray(graph.nodes) ? graph.nodes : [];
  change(() => ({
    plan: {
      platform: textOf(graph.platform),
      contentFormat: textOf(graph.contentFormat),
      steps: nodes.map((node) => {
        const n = members(node);
        return { id: textOf(n.id), title: textOf(n.title), agentId: textOf(n.agentId), skillIds: textsOf(n.skillIds) };
      }),
      edges: Array.isArray(graph.edges) ? graph.edges.length : 0,
    },
  }));
}

let following = false;

// The runner's status as the back end sends it, also while the view is closed.
export function followRunner(): void {
  if (following) return;
  following = true;
  listen("torvane:runner-status", (value) => change(() => ({ runner: members(value) })));
  listen("space:changed", () => {
    change(() => ({ synthesis: null, chat: [], chatDone: false, plan: null }));
    void loadProfile();
    void loadRunner();
  });
}
