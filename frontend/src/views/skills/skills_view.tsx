// The Skills view ("技能"): the installed skills with their on/off switches
// (or "还没有技能" once the list was read empty; a skill found in the
// workspace that nobody installed is marked new and stays off until switched on;
// one whose folder was not read this time says why under its row),
// one skill's details and its SKILL.md text to edit, a new skill, installing
// from a folder or a repository, and the skill marketplace. Everything read
// from a skill, a repository or the registry is shown as text.
import { render } from "preact";
import { useState } from "preact/hooks";
import { Marketplace } from "../../components/marketplace";
import { contentToolsStore, readContentTools } from "../content_tools";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import {
  createSkill, installFromMarket, installFromSource, followSpaces, leaveSkills, loadMarket, loadSkills, removeSkill,
  repositoryNeedsSandbox, rowSection, saveSkill,
  selectSkill, skillsStore, switchSkill, type InstallFailure, type MarketItem, type SkillItem, type SkillsState,
} from "./skills_store";
import { skillSettingLines } from "./skill_words";
import "./skills.css";

const scopeLabels: Record<string, string> = { builtin: "内置", user: "用户", workspace: "工作区", market: "市场" };

function scopeLabel(scope: string): string {
  return scopeLabels[scope] ?? (scope || "未标注");
}

// A member skill 智囊团 makes is stored under "member-<member id>"; a
// person knows it by the member's name, which its description carries (in
// the file's own words, which stay in the file).
const memberSkill = /成员「(.+)」的蒸馏技能/;
const memberOf = (skill: SkillItem) => (skill.name.startsWith("member-") ? memberSkill.exec(skill.description)?.[1] ?? null : null);
// A built-in skill's description leads with what it does ("漫步选题：…"):
// that is its name for a person; the app's own space skill by its purpose.
const builtinLead = /^([^：:]{1,12})[：:]\s*/;
const appSkillNames: Record<string, string> = { "writing-style": "品牌表达规则" };

function shownName(skill: SkillItem): string {
  const member = memberOf(skill);
  if (member !== null) return `${member} · 成员技能`;
  const lead = skill.builtin ? builtinLead.exec(skill.description) : null;
  return lead ? lead[1] : appSkillNames[skill.name] ?? skill.name;
}

function shownDescription(skill: SkillItem): string {
  const member = memberOf(skill);
  if (member !== null) return `智囊团成员「${member}」的成员技能：与该成员对话时，按其身份、语气、知识边界和证据偏好发言`;
  const lead = skill.builtin ? builtinLead.exec(skill.description) : null;
  return lead ? skill.description.slice(lead[0].length) : skill.description;
}

function SkillRow({ state, skill }: { state: SkillsState; skill: SkillItem }) {
  const [confirming, setConfirming] = useState(false);
  const notice = state.notices[rowSection(skill)];
  const switching = state.busy[`switch:${skill.location}`] === true;
  return (
    <li class={`skill-row${state.selected === skill.location ? " active" : ""}`} data-skill={skill.name}>
      <button type="button" class="skill-open" onClick={() => selectSkill(skill.location)}>
        <span class="skill-name">{shownName(skill)}</span>
        {skill.builtin && <span class="skill-mark">内置</span>}
        {skill.newlyFound && (
          <span class="skill-mark skill-new" title="在工作区中新发现，未经安装；确认内容后再启用">新</span>
        )}
        {/* A built-in skill's mark already says where it comes from. */}
        {!skill.builtin && <span class="skill-scope muted">{scopeLabel(skill.scope)}</span>}
        <span class="skill-description muted">{shownDescription(skill)}</span>
      </button>
      <label class="skill-switch">
        {/* Keyed by the stored state: the box always shows what the back end holds. */}
        <input key={skill.disabled ? "off" : "on"} type="checkbox" aria-label={`启用 ${shownName(skill)}`}
               checked={!skill.disabled} disabled={switching}
               onChange={(event) => void switchSkill(skill, event.currentTarget.checked)} />
        {skill.disabled ? "已关闭" : "已启用"}
      </label>
      {!skill.builtin && !confirming && (
        <button type="button" class="skill-remove" onClick={() => setConfirming(true)}>删除</button>
      )}
      {confirming && (
        <span class="skill-confirm">
          删除技能文件夹？
          <button type="button" class="reject" onClick={() => { setConfirming(false); void removeSkill(skill); }}>
            确认删除
          </button>
          <button type="button" onClick={() => setConfirming(false)}>取消</button>
        </span>
      )}
      {skill.leftOut && <p class="skill-row-notice error">这次没有读取这个技能，助手也不会用它：{skill.leftOut}</p>}
      {notice && <p class={`skill-row-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>}
    </li>
  );
}

function SkillDetails({ state }: { state: SkillsState }) {
  const skill = state.skills.find((s) => s.location === state.selected);
  const [draft, setDraft] = useDraft(skill?.body ?? "", [skill?.location, skill?.body]);
  if (!skill) return <p class="muted">选择左侧的技能查看详情。</p>;
  return (
    <section class="skill-details">
      <h3>{shownName(skill)}</h3>
      <p class="muted">来源：{scopeLabel(skill.scope)}</p>
      <p>{shownDescription(skill)}</p>
      <ul class="skill-metadata">
        {skillSettingLines(skill.metadata).map((line) => <li key={line}>{line}</li>)}
      </ul>
      <textarea aria-label="SKILL.md" value={draft} rows={18} onInput={(event) => setDraft(event.currentTarget.value)} />
      <button type="button" disabled={state.busy.save === true} onClick={() => void saveSkill(skill.location, draft)}>
        保存
      </button>
    </section>
  );
}

function CreateForm({ state }: { state: SkillsState }) {
  const [name, setName] = useState("");
  return (
    <form class="skill-create" onSubmit={(event) => { event.preventDefault(); void createSkill(name).then(() => setName("")); }}>
      <input type="text" aria-label="新技能名称" placeholder="新技能名称" value={name}
             onInput={(event) => setName(event.currentTarget.value)} />
      <button type="submit" disabled={state.busy.create === true}>新建技能</button>
    </form>
  );
}

// What an install came to, in the person's words, with the back end's own
// text behind 详情 where there is one.
function InstallFailureLine({ failure }: { failure: InstallFailure }) {
  return (
    <div class="skills-install-failure">
      <p class="error">{failure.text}</p>
      <details class="skills-install-detail"><summary>详情</summary><pre>{failure.detail}</pre></details>
    </div>
  );
}

// Without a working bubblewrap git cannot run: said once, in the install
// form, which still installs from a folder on this computer. What an install
// from the form came to, a refusal of its address too, stands in the form.
function InstallForm({ state }: { state: SkillsState }) {
  const tools = useLiveStore(contentToolsStore);
  const [source, setSource] = useState("");
  const [paths, setPaths] = useState("");
  const [ref, setRef] = useState("");
  const [scope, setScope] = useState("user");
  const busy = state.busy.install === true;
  const submit = (event: Event) => {
    event.preventDefault();
    const list = paths.split(/[\n,]/).map((p) => p.trim()).filter((p) => p !== "");
    void installFromSource(source, list, ref, scope);
  };
  return (
    <form class="skill-install" onSubmit={submit}>
      <h3>从文件夹或仓库安装</h3>
      <input type="text" aria-label="技能来源" placeholder="本机文件夹、仓库地址（https；自己的服务器也可用 http）或 owner/repo" value={source}
             onInput={(event) => setSource(event.currentTarget.value)} />
      <input type="text" aria-label="仓库内路径" placeholder="仓库内路径（可选，逗号分隔）" value={paths}
             onInput={(event) => setPaths(event.currentTarget.value)} />
      <input type="text" aria-label="分支或标签" placeholder="分支、标签或提交（可选）" value={ref}
             onInput={(event) => setRef(event.currentTarget.value)} />
      <select aria-label="安装范围" value={scope} onChange={(event) => setScope(event.currentTarget.value)}>
        <option value="user">用户</option>
        <option value="workspace">工作区</option>
      </select>
      <button type="submit" disabled={busy || source.trim() === ""}>{busy ? "安装中…" : "安装"}</button>
      <p class="muted">新安装的技能默认关闭，确认内容后再启用。</p>
      {tools.available === false && <p class="content-tools-missing">{repositoryNeedsSandbox}</p>}
      {state.notices.install && (
        <p class={`skills-notice skill-install-notice ${state.notices.install.error ? "error" : "muted"}`}>
          {state.notices.install.text}
        </p>
      )}
      {state.installFailure?.at === "install" && <InstallFailureLine failure={state.installFailure} />}
    </form>
  );
}

function marketRepo(item: MarketItem) {
  return <p class="muted skill-repo">{item.repo}</p>;
}

function SkillsView() {
  const state = useLiveStore(skillsStore);
  return (
    <div class="skills-view">
      <div class="skills-list">
        <h2>技能</h2>
        <CreateForm state={state} />
        {state.notices.main && (
          <p class={`skills-notice ${state.notices.main.error ? "error" : "muted"}`}>{state.notices.main.text}</p>
        )}
        {state.installFailure && state.installFailure.at !== "install" && (
          <InstallFailureLine failure={state.installFailure} />
        )}
        {state.loading && state.skills.length === 0 && <p class="muted">加载中…</p>}
        {!state.loading && state.loaded && state.skills.length === 0 && <p class="muted skills-empty">还没有技能</p>}
        <ul>
          {state.skills.map((skill) => <SkillRow key={skill.location} state={state} skill={skill} />)}
        </ul>
        <InstallForm state={state} />
        <Marketplace kind="skill" title="技能市场" emptyText="市场里没有技能。" items={state.market}
                     loaded={state.marketLoaded} busy={state.busy} load={(url) => void loadMarket(url)}
                     install={(item) => void installFromMarket(item)} afterDescription={marketRepo} />
        {state.notices.market && (
          <p class={`skills-market-notice ${state.notices.market.error ? "error" : "muted"}`}>{state.notices.market.text}</p>
        )}
      </div>
      <SkillDetails state={state} />
    </div>
  );
}

export function renderSkills(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<SkillsView />, root);
  readContentTools();
  followSpaces();
  void loadSkills();
  return () => {
    render(null, root);
    leaveSkills();
  };
}
