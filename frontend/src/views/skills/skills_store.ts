// The Skills view's state: the installed skills, the open skill's text, the
// marketplace and the install form's progress. It outlives the view, so a
// long install that ends while another view is open is still reported.
import { callChannel, errorText, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";

export interface SkillItem {
  name: string;
  description: string;
  location: string;
  scope: string;
  builtin: boolean;
  disabled: boolean;
  body: string;
  metadata: Record<string, unknown>;
}

export interface MarketItem {
  id: string;
  name: string;
  author: string;
  description: string;
  repo: string;
  installed: boolean;
}

export interface Notice {
  text: string;
  error: boolean;
}

export interface SkillsState {
  skills: SkillItem[];
  loading: boolean;
  selected: string | null;
  market: MarketItem[];
  marketUrl: string;
  marketLoaded: boolean;
  busy: Record<string, boolean>;
  notice: Notice | null;
  rowNotices: Record<string, Notice>;
}

export const skillsStore = liveStore<SkillsState>({
  skills: [],
  loading: false,
  selected: null,
  market: [],
  marketUrl: "",
  marketLoaded: false,
  busy: {},
  notice: null,
  rowNotices: {},
});

function readSkill(value: unknown): SkillItem {
  const item = members(value);
  return {
    name: textOf(item.name),
    description: textOf(item.description),
    location: textOf(item.location),
    scope: textOf(item.sourceScope),
    builtin: item.isBuiltin === true,
    disabled: item.disabled === true,
    body: textOf(item.body),
    metadata: members(item.metadata),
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
    installed: item.installed === true,
  };
}

function setBusy(key: string, on: boolean): void {
  skillsStore.update((s) => ({ ...s, busy: { ...s.busy, [key]: on } }));
}

function setNotice(text: string, error: boolean): void {
  skillsStore.update((s) => ({ ...s, notice: { text, error } }));
}

async function busyCall<T>(key: string, work: () => Promise<T>): Promise<T | undefined> {
  setBusy(key, true);
  try {
    return await work();
  } catch (error) {
    setNotice(errorText(error), true);
    return undefined;
  } finally {
    setBusy(key, false);
  }
}

export async function loadSkills(): Promise<void> {
  skillsStore.update((s) => ({ ...s, loading: true }));
  try {
    const answer = await callChannel("skills:list", { includeBody: true });
    const skills = Array.isArray(answer) ? answer.map(readSkill) : [];
    skillsStore.update((s) => ({ ...s, skills, loading: false }));
  } catch (error) {
    skillsStore.update((s) => ({ ...s, loading: false, notice: { text: errorText(error), error: true } }));
  }
}

export function selectSkill(location: string | null): void {
  skillsStore.update((s) => ({ ...s, selected: location }));
}

export async function switchSkill(skill: SkillItem, enable: boolean): Promise<void> {
  const key = `switch:${skill.location}`;
  setBusy(key, true);
  try {
    await callChannel(enable ? "skills:enable" : "skills:disable", { name: skill.name });
    skillsStore.update((s) => {
      const rowNotices = { ...s.rowNotices };
      delete rowNotices[skill.location];
      return { ...s, rowNotices };
    });
  } catch (error) {
    skillsStore.update((s) => ({
      ...s,
      rowNotices: { ...s.rowNotices, [skill.location]: { text: errorText(error), error: true } },
    }));
  } finally {
    setBusy(key, false);
    await loadSkills();
  }
}

export async function saveSkill(location: string, content: string): Promise<void> {
  const done = await busyCall("save", () => callChannel("skills:save", { location, content }));
  if (done !== undefined) setNotice(`已保存：${textOf(members(done).path)}`, false);
  await loadSkills();
}

export async function createSkill(name: string): Promise<void> {
  const done = await busyCall("create", () => callChannel("skills:create", { name }));
  if (done === undefined) return;
  const location = textOf(members(done).location);
  setNotice(`已创建：${textOf(members(done).path)}`, false);
  await loadSkills();
  selectSkill(location);
}

export async function removeSkill(skill: SkillItem): Promise<void> {
  const done = await busyCall(`remove:${skill.location}`, () => callChannel("skills:uninstall", { name: skill.name }));
  if (done !== undefined) setNotice(`已删除：${textOf(members(done).removedPath)}`, false);
  skillsStore.update((s) => ({ ...s, selected: s.selected === skill.location ? null : s.selected }));
  await loadSkills();
}

function installedNames(answer: unknown): string {
  const installed = members(answer).installed;
  if (!Array.isArray(installed)) return "";
  return installed.map((item) => {
    const entry = members(item);
    return `${textOf(entry.name)}${entry.replaced === true ? "（已替换）" : ""}`;
  }).join("、");
}

export async function installFromSource(source: string, paths: string[], ref: string, scope: string): Promise<void> {
  const payload: Record<string, unknown> = { source, scope };
  if (paths.length > 0) payload.paths = paths;
  if (ref.trim() !== "") payload.ref = ref;
  const done = await busyCall("install", () => callChannel("skills:install-from-repo", payload));
  if (done !== undefined) setNotice(`已安装（默认关闭，启用后才会生效）：${installedNames(done)}`, false);
  await loadSkills();
}

export async function loadMarket(url: string): Promise<void> {
  const done = await busyCall("market", () => callChannel("skills:marketplace", url.trim() ? { url } : {}));
  if (done === undefined) return;
  const body = members(done);
  const market = Array.isArray(body.skills) ? body.skills.map(readMarket) : [];
  skillsStore.update((s) => ({ ...s, market, marketUrl: textOf(body.registryUrl), marketLoaded: true }));
}

export async function installFromMarket(item: MarketItem): Promise<void> {
  const done = await busyCall(`market:${item.id}`, () => callChannel("skills:market-install", { id: item.id }));
  if (done !== undefined) {
    const body = members(done);
    setNotice(body.placeholder === true
      ? `已登记占位技能：${textOf(body.displayName)}`
      : `已安装（默认关闭，启用后才会生效）：${installedNames(done)}`, false);
  }
  await loadSkills();
  const url = skillsStore.get().marketUrl;
  if (url) await loadMarket(url);
}
