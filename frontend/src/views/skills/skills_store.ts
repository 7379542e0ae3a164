// The Skills view's state: the installed skills, the open skill's text, the
// marketplace and the install form's progress. It outlives the view, so a
// long install that ends while another view is open is still reported.
import { listen } from "../../bridge";
import { callChannel, errorText, members, textOf } from "../channel_call";
import { contentToolsMissingText } from "../content_tools";
import { liveStore } from "../live_store";
import { marketListing, readMarketEntry, type MarketEntry } from "../market_entry";
import { sectionActions, type SectionState } from "../section_state";

export interface SkillItem {
  name: string;
  description: string;
  location: string;
  scope: string;
  builtin: boolean;
  disabled: boolean;
  // Found in the workspace's skill folder, which the agent's commands can
  // write, and not switched on by the user yet.
  newlyFound: boolean;
  // Why the skill's folder was not read this time (its SKILL.md no regular
  // file or too large, a link not followed): kept as it was, used by nobody.
  leftOut: string;
  body: string;
  metadata: Record<string, unknown>;
}

export type MarketItem = MarketEntry;

// The view's notice line ("main"), the install form's ("install": what an
// install from a folder or an address came to, beside the form), the
// marketplace's ("market": a listing that failed, forgotten once the view is
// left) and one notice line under each skill's row ("row:" and the skill's
// location), where its switch reports a refusal.
export type SkillsSection = "main" | "install" | "market" | `row:${string}`;

export function rowSection(skill: SkillItem): SkillsSection {
  return `row:${skill.location}`;
}

export interface SkillsState extends SectionState<SkillsSection> {
  skills: SkillItem[];
  loading: boolean;
  // The list was read at least once (so an empty list means no skills).
  loaded: boolean;
  selected: string | null;
  market: MarketItem[];
  marketUrl: string;
  marketLoaded: boolean;
  // An install from a repository git could not fetch (no sandbox to run it
  // in, or no repository at the address): in words, with what the back end
  // said kept for 详情, shown where the install was asked for.
  installFailure: InstallFailure | null;
}

export interface InstallFailure {
  text: string;
  detail: string;
  at: SkillsSection;
}

export const skillsStore = liveStore<SkillsState>({
  skills: [],
  loading: false,
  loaded: false,
  selected: null,
  market: [],
  marketUrl: "",
  marketLoaded: false,
  installFailure: null,
  busy: {},
  notices: {},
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
    newlyFound: item.newlyFound === true,
    leftOut: textOf(item.leftOut),
    body: textOf(item.body),
    metadata: members(item.metadata),
  };
}

// A call keeps the view's notice until its own outcome replaces it: the
// market's listing that follows an install leaves the install's notice.
const { change, notify, clearNotice, call, run, attempt } = sectionActions<SkillsSection, SkillsState>(skillsStore);

// git runs confined by bubblewrap; without a working one the back end says
// "应用任务沙箱不可用：" with bwrap's own words and the git command line.
const sandboxMissing = "应用任务沙箱不可用";

// Installing from a repository without bubblewrap, in the person's words
// (the same as the view's standing line, which also keeps folder installs apart).
export const repositoryNeedsSandbox = contentToolsMissingText("无法从仓库安装技能，从本机文件夹安装不受影响");

// git's own failure ("git clone … failed with status …", "failed to run
// git …"): the address was let through and nothing came of it.
const gitFailed = /^(failed to run )?git /;

// A fetch that came to nothing, in the person's words.
export const repositoryNotFetched =
  "没能从这个地址取得仓库：服务器没有应答、地址里没有 git 仓库，或服务器要求登录或把请求转到了别处。请检查地址和服务器后再试";

// An install's call: a refusal for want of the sandbox, and a fetch git
// failed, are said in words, the back end's text kept behind 详情; any
// other (the address rules' refusals are in words already) as the notice
// of `section`.
function installCall(section: SkillsSection, action: string, channel: string, payload: unknown): Promise<unknown> {
  change(() => ({ installFailure: null }));
  return attempt(section, action, async () => {
    try {
      return await callChannel(channel, payload);
    } catch (error) {
      const detail = errorText(error);
      const text = detail.includes(sandboxMissing) ? repositoryNeedsSandbox
        : gitFailed.test(detail) ? repositoryNotFetched : null;
      if (text === null) throw error;
      clearNotice(section);
      change(() => ({ installFailure: { text, detail, at: section } }));
      return null;
    }
  });
}

export async function loadSkills(): Promise<void> {
  change(() => ({ loading: true }));
  try {
    const answer = await callChannel("skills:list", { includeBody: true });
    const skills = Array.isArray(answer) ? answer.map(readSkill) : [];
    change(() => ({ skills, loading: false, loaded: true }));
  } catch (error) {
    change(() => ({ loading: false }));
    notify("main", errorText(error), true);
  }
}

// Leaving the view: a failed listing of the marketplace is not shown again.
export function leaveSkills(): void {
  shown = false;
  clearNotice("market");
}

// Whether the view is on screen, so that a space entered reads its list.
let shown = false;
let following = false;

// Another space entered: what the view said of the last install or refusal
// was of the space left, so it goes, and the list is read for this one.
export function followSpaces(): void {
  shown = true;
  if (following) return;
  following = true;
  listen("space:changed", () => {
    clearNotice("main");
    clearNotice("install");
    change(() => ({ installFailure: null }));
    if (shown) void loadSkills();
  });
}

export function selectSkill(location: string | null): void {
  change(() => ({ selected: location }));
}

// A refused switch is reported under the skill's row until it is switched again.
export async function switchSkill(skill: SkillItem, enable: boolean): Promise<void> {
  await run(rowSection(skill), `switch:${skill.location}`, enable ? "skills:enable" : "skills:disable", { name: skill.name });
  await loadSkills();
}

export async function saveSkill(location: string, content: string): Promise<void> {
  const done = await call("main", "save", "skills:save", { location, content });
  if (done !== null) notify("main", `已保存：${textOf(members(done).path)}`);
  await loadSkills();
}

export async function createSkill(name: string): Promise<void> {
  const done = await call("main", "create", "skills:create", { name });
  if (done === null) return;
  const location = textOf(members(done).location);
  notify("main", `已创建：${textOf(members(done).path)}`);
  await loadSkills();
  selectSkill(location);
}

export async function removeSkill(skill: SkillItem): Promise<void> {
  const done = await call("main", `remove:${skill.location}`, "skills:uninstall", { name: skill.name });
  if (done !== null) notify("main", `已删除：${textOf(members(done).removedPath)}`);
  change((s) => ({ selected: s.selected === skill.location ? null : s.selected }));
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
  const done = await installCall("install", "install", "skills:install-from-repo", payload);
  if (done !== null) notify("install", `已安装（默认关闭，启用后才会生效）：${installedNames(done)}`);
  await loadSkills();
}

export async function loadMarket(url: string): Promise<void> {
  const done = await run("market", "market", "skills:marketplace", marketListing(url));
  if (done === null) return;
  const body = members(done);
  const market = Array.isArray(body.skills) ? body.skills.map(readMarketEntry) : [];
  change(() => ({ market, marketUrl: textOf(body.registryUrl), marketLoaded: true }));
}

export async function installFromMarket(item: MarketItem): Promise<void> {
  const done = await installCall("main", `market:${item.id}`, "skills:market-install", { id: item.id });
  if (done !== null) {
    const body = members(done);
    notify("main", body.placeholder === true
      ? `已登记占位技能：${textOf(body.displayName)}`
      : `已安装（默认关闭，启用后才会生效）：${installedNames(done)}`);
  }
  await loadSkills();
  const url = skillsStore.get().marketUrl;
  if (url) await loadMarket(url);
}
