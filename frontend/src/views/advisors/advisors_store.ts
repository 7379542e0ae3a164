// The Advisors view's state: the members (advisors) with their records, the
// templates, the open member's knowledge files, member skill and YouTube
// settings. It outlives the view and follows "advisors:changed", so a
// distillation that ends while another view is open is shown on return.
import { listen } from "../../bridge";
import { callChannel, errorText, listOf, members, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";
import { versionText } from "../time_text";

export interface Advisor {
  id: string;
  name: string;
  avatar: string;
  personality: string;
  systemPrompt: string;
  knowledgeLanguage: string;
  knowledgeFiles: string[];
  youtubeChannel: Record<string, unknown> | null;
  memberSkillRef: string;
  memberSkillStatus: string;
  // The skills list has the member's skill switched off.
  memberSkillOff: boolean;
  memberSkillVersion: string;
  memberSkillLastError: string;
  candidateVersion: string;
  updatedAt: string;
}

export interface AdvisorTemplate {
  id: string;
  name: string;
  avatar: string;
  description: string;
  category: string;
  personality: string;
  systemPrompt: string;
  knowledgeLanguage: string | null;
}

export interface SkillVersion {
  version: string;
  updatedAt: string;
  preview: string;
}

export interface SkillOverview {
  skillName: string;
  current: SkillVersion;
  candidate: (SkillVersion & { sourceEvent: string; added: string[]; removed: string[]; addedCount: number; removedCount: number }) | null;
  versions: SkillVersion[];
}

export interface SkillScore {
  score: number;
  passed: boolean;
  threshold: number;
}

// "main": the list; "editor", "knowledge", "skill", "youtube": the parts of the open member.
export type AdvisorsSection = "main" | "editor" | "knowledge" | "skill" | "youtube";

export interface AdvisorsState extends SectionState<AdvisorsSection> {
  advisors: Advisor[];
  loaded: boolean;
  templates: AdvisorTemplate[];
  selected: string | null;
  overview: SkillOverview | null;
  score: SkillScore | null;
  // Files chosen in a picker, waiting for 导入.
  picked: string[];
  // Prompt text the model wrote, offered until it is taken or dropped.
  suggestedPrompt: string | null;
}

export const advisorsStore = liveStore<AdvisorsState>({
  advisors: [],
  loaded: false,
  templates: [],
  selected: null,
  overview: null,
  score: null,
  picked: [],
  suggestedPrompt: null,
  busy: {},
  notices: {},
});

const { change, notify, clearNotice, call, run } = sectionActions<AdvisorsSection, AdvisorsState>(advisorsStore);

function readAdvisor(value: unknown): Advisor {
  const a = members(value);
  const channel = members(a.youtubeChannel);
  return {
    id: textOf(a.id),
    name: textOf(a.name),
    avatar: textOf(a.avatar),
    personality: textOf(a.personality),
    systemPrompt: textOf(a.systemPrompt),
    knowledgeLanguage: textOf(a.knowledgeLanguage),
    knowledgeFiles: textsOf(a.knowledgeFiles),
    youtubeChannel: a.youtubeChannel && typeof a.youtubeChannel === "object" ? channel : null,
    memberSkillRef: textOf(a.memberSkillRef),
    memberSkillStatus: textOf(a.memberSkillStatus),
    memberSkillOff: a.memberSkillOff === true,
    memberSkillVersion: textOf(a.memberSkillVersion),
    memberSkillLastError: textOf(a.memberSkillLastError),
    candidateVersion: textOf(a.memberSkillCandidateVersion),
    updatedAt: textOf(a.updatedAt),
  };
}

function readTemplate(value: unknown): AdvisorTemplate {
  const t = members(value);
  return {
    id: textOf(t.id),
    name: textOf(t.name),
    avatar: textOf(t.avatar),
    description: textOf(t.description),
    category: textOf(t.category),
    personality: textOf(t.personality),
    systemPrompt: textOf(t.systemPrompt),
    knowledgeLanguage: typeof t.knowledgeLanguage === "string" ? t.knowledgeLanguage : null,
  };
}

function readVersion(value: unknown): SkillVersion {
  const v = members(value);
  return { version: textOf(v.version), updatedAt: textOf(v.updatedAt), preview: textOf(v.skillPreview) };
}

function readOverview(value: unknown): SkillOverview {
  const o = members(value);
  let candidate: SkillOverview["candidate"] = null;
  if (o.candidate && typeof o.candidate === "object") {
    const c = members(o.candidate);
    const diff = members(c.diff);
    candidate = {
      ...readVersion(c),
      sourceEvent: textOf(c.sourceEvent),
      added: textsOf(diff.added),
      removed: textsOf(diff.removed),
      addedCount: typeof diff.addedCount === "number" ? diff.addedCount : 0,
      removedCount: typeof diff.removedCount === "number" ? diff.removedCount : 0,
    };
  }
  return {
    skillName: textOf(o.skillName),
    current: readVersion(o.current),
    candidate,
    versions: listOf(o.versions, readVersion),
  };
}

export function selectedAdvisor(state: AdvisorsState): Advisor | null {
  return state.advisors.find((a) => a.id === state.selected) ?? null;
}

export async function loadAdvisors(): Promise<void> {
  try {
    const listed = await callChannel("advisors:list");
    const advisors = listOf(listed, readAdvisor);
    change((s) => ({ advisors, loaded: true, selected: s.selected ?? advisors[0]?.id ?? null }));
  } catch (error) {
    notify("main", errorText(error), true);
  }
}

export async function loadTemplates(): Promise<void> {
  try {
    const listed = await callChannel("advisors:list-templates");
    change(() => ({ templates: listOf(listed, readTemplate) }));
  } catch (error) {
    notify("main", `模板读取失败：${errorText(error)}`, true);
  }
}

export async function loadMemberSkill(id: string): Promise<void> {
  try {
    const overview = readOverview(await callChannel("advisors:inspect-member-skill", { advisorId: id }));
    if (advisorsStore.get().selected === id) change(() => ({ overview }));
  } catch (error) {
    if (advisorsStore.get().selected === id) change(() => ({ overview: null }));
    notify("skill", errorText(error), true);
  }
}

export function selectAdvisor(id: string): void {
  change(() => ({ selected: id, overview: null, score: null, picked: [], suggestedPrompt: null }));
  for (const section of ["editor", "knowledge", "skill", "youtube"] as const) clearNotice(section);
  void loadMemberSkill(id);
}

function distillationText(value: unknown): string {
  const skill = members(value);
  if (skill.skipped === true) return "成员技能的更新已关闭";
  if (skill.status === "failed") return `更新成员技能失败：${textOf(skill.error)}`;
  if (skill.candidate === true) return `已生成候选版本（${versionText(textOf(skill.version))}），等待审核`;
  if (typeof skill.version === "string") return `成员技能已更新为${versionText(skill.version)}`;
  return "";
}

export async function createAdvisor(fields: Record<string, unknown>): Promise<void> {
  const done = await run("main", "create", "advisors:create", fields);
  if (done === null) return;
  const id = textOf(members(done).id);
  const skill = distillationText(members(done).memberSkill);
  notify("main", skill ? `已创建成员。${skill}` : "已创建成员。");
  await loadAdvisors();
  selectAdvisor(id);
}

// A member made from a template takes the template's name, numbered when
// a member already goes by it, so two members never read alike.
function freeName(name: string): string {
  const taken = new Set(advisorsStore.get().advisors.map((a) => a.name));
  if (!taken.has(name)) return name;
  let n = 2;
  while (taken.has(`${name} ${n}`)) n += 1;
  return `${name} ${n}`;
}

export function createFromTemplate(t: AdvisorTemplate): Promise<void> {
  return createAdvisor({
    name: freeName(t.name),
    avatar: t.avatar,
    personality: t.personality,
    systemPrompt: t.systemPrompt,
    ...(t.knowledgeLanguage ? { knowledgeLanguage: t.knowledgeLanguage } : {}),
  });
}

export async function saveAdvisor(id: string, fields: Record<string, unknown>): Promise<void> {
  const done = await run("editor", "save", "advisors:update", { id, ...fields });
  if (done !== null) notify("editor", "已保存");
  await loadAdvisors();
  await loadMemberSkill(id);
}

export async function deleteAdvisor(id: string): Promise<void> {
  const done = await run("main", "delete", "advisors:delete", id);
  if (done !== null) notify("main", "已删除成员");
  change((s) => ({ selected: s.selected === id ? null : s.selected, overview: null, score: null }));
  await loadAdvisors();
}

export async function chooseAvatar(): Promise<string | null> {
  const chosen = await run("editor", "avatar", "advisors:select-avatar");
  return typeof chosen === "string" ? chosen : null;
}

export async function optimizePrompt(deep: boolean, fields: { name: string; personality: string; prompt: string }): Promise<void> {
  const done = deep
    ? await run("editor", "optimize-deep", "advisors:optimize-prompt-deep",
      { name: fields.name, personality: fields.personality, currentPrompt: fields.prompt })
    : await run("editor", "optimize", "advisors:optimize-prompt",
      { info: [fields.name, fields.personality, fields.prompt].filter((t) => t.trim() !== "").join("\n") });
  if (done !== null) change(() => ({ suggestedPrompt: textOf(members(done).prompt) }));
}

export function dropSuggestedPrompt(): void {
  change(() => ({ suggestedPrompt: null }));
}

export async function pickKnowledge(folder: boolean): Promise<void> {
  const done = await run("knowledge", "pick", folder ? "advisors:pick-knowledge-folder" : "advisors:pick-knowledge-files");
  if (done === null) return;
  const picked = listOf(members(done).files, (f) => textOf(members(f).path)).filter((p) => p !== "");
  change(() => ({ picked }));
  if (picked.length === 0) notify("knowledge", folder ? "所选文件夹中没有文件" : "没有选择文件");
}

export function clearPicked(): void {
  change(() => ({ picked: [] }));
}

// Imports the paths (files or folders) into the member's knowledge folder.
export async function importKnowledge(id: string, paths: string[]): Promise<void> {
  const done = await run("knowledge", "import", "advisors:upload-knowledge", { advisorId: id, filePaths: paths });
  if (done !== null) {
    const count = Array.isArray(members(done).files) ? (members(done).files as unknown[]).length : 0;
    const skill = distillationText(members(done).memberSkill);
    notify("knowledge", `已导入 ${count} 个文件。${skill}`);
    change(() => ({ picked: [] }));
  }
  await loadAdvisors();
  await loadMemberSkill(id);
}

export async function removeKnowledge(id: string, fileName: string): Promise<void> {
  const done = await run("knowledge", `remove:${fileName}`, "advisors:delete-knowledge", { advisorId: id, fileName });
  if (done !== null) notify("knowledge", `已移除 ${fileName}`);
  await loadAdvisors();
  await loadMemberSkill(id);
}

export async function distill(id: string): Promise<void> {
  const done = await run("skill", "distill", "members:distill-skill", { advisorId: id });
  if (done !== null) notify("skill", distillationText(members(done).memberSkill));
  await loadAdvisors();
  await loadMemberSkill(id);
}

export async function evaluate(id: string): Promise<void> {
  const done = await run("skill", "evaluate", "members:evaluate-skill", { advisorId: id });
  if (done === null) return;
  const body = members(done);
  change(() => ({
    score: {
      score: typeof body.score === "number" ? body.score : 0,
      passed: body.passed === true,
      threshold: typeof body.threshold === "number" ? body.threshold : 80,
    },
  }));
}

async function skillChange(id: string, action: string, channel: string, payload: Record<string, unknown>, doneText: string) {
  const done = await run("skill", action, channel, { advisorId: id, ...payload });
  if (done !== null) notify("skill", doneText);
  change(() => ({ score: null }));
  await loadAdvisors();
  await loadMemberSkill(id);
}

export function publishCandidate(id: string, version: string): Promise<void> {
  return skillChange(id, "publish", "members:publish-skill-version", { candidateVersion: version }, `已发布${versionText(version)}`);
}

export function discardCandidate(id: string): Promise<void> {
  return skillChange(id, "discard", "advisors:discard-member-skill-candidate", {}, "已丢弃候选版本");
}

export function rollbackTo(id: string, version: string): Promise<void> {
  return skillChange(id, `rollback:${version}`, "members:rollback-skill-version", { version }, `已回滚到${versionText(version)}`);
}

export async function saveYoutube(id: string, settings: Record<string, unknown>): Promise<void> {
  const done = await run("youtube", "youtube-save", "advisors:update-youtube-settings", { advisorId: id, settings });
  if (done !== null) notify("youtube", "已保存频道设置");
  await loadAdvisors();
}

export async function refreshVideos(id: string): Promise<void> {
  await run("youtube", "youtube-refresh", "advisors:refresh-videos", { advisorId: id });
}

// The member's discussion session, opened in the chat view.
export async function openBoundChat(advisor: Advisor): Promise<string | null> {
  const session = await call("main", "chat", "chat:create-context-session", {
    contextType: "advisor-discussion",
    contextId: advisor.id,
    title: `与${advisor.name}对话`,
  });
  const id = textOf(members(session).id);
  return id || null;
}

let listening = false;

export function startAdvisorEvents(): void {
  if (listening) return;
  listening = true;
  // Another space has members of its own: what was said of this space's
  // members and which one was open are no longer true there.
  listen("space:changed", () => {
    change(() => ({ selected: null, overview: null, score: null, picked: [], suggestedPrompt: null, notices: {} }));
    void loadAdvisors();
  });
  listen("advisors:changed", (value) => {
    const id = textOf(members(value).advisorId);
    void loadAdvisors().then(() => {
      if (id && advisorsStore.get().selected === id) void loadMemberSkill(id);
    });
  });
}
