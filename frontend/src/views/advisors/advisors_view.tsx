// The Advisors view ("智囊团"): the members with their avatars, new members
// from templates, one member's editor (name, avatar, personality, prompt
// with 优化/深度优化, language), its knowledge files, its member skill
// (status, version, the candidate's diff, score, publish, rollback,
// discard), its YouTube settings and a chat bound to it. Everything read
// from a member, a file or the model is shown as text.
import { render } from "preact";
import { useState } from "preact/hooks";
import { assetUrlOf } from "../../components/asset_url";
import { Field } from "../../components/field";
import { useDraft } from "../draft";
import { versionText } from "../time_text";
import { useLiveStore } from "../live_store";
import { openChatSession, refreshSavedSessions } from "../chat/chat_store";
import {
  advisorsStore, chooseAvatar, clearPicked, createAdvisor, createFromTemplate, deleteAdvisor, discardCandidate,
  distill, dropSuggestedPrompt, evaluate, importKnowledge, loadAdvisors, loadTemplates, openBoundChat, optimizePrompt,
  pickKnowledge, publishCandidate, refreshVideos, removeKnowledge, rollbackTo, saveAdvisor, saveYoutube,
  selectAdvisor, selectedAdvisor, startAdvisorEvents, type Advisor, type AdvisorsSection, type AdvisorsState,
} from "./advisors_store";
import "./advisors.css";

const skillStatusWords: Record<string, string> = {
  pending: "成员技能未生成",
  ready: "已就绪",
  failed: "更新成员技能失败",
};

// A distilled skill the skills list has switched off is not ready for a
// turn: the member says so and where to switch it on.
function skillStatusText(advisor: Advisor, unknown: string): string {
  if (advisor.memberSkillOff) return "已关闭（在“技能”中启用）";
  return skillStatusWords[advisor.memberSkillStatus] ?? unknown;
}

const sourceEventWords: Record<string, string> = {
  "advisor-create": "创建成员",
  "advisor-update": "修改设定",
  "advisor-knowledge-import": "导入知识",
  "advisor-knowledge-delete": "移除知识",
  "members:enqueue-distillation": "更新成员技能",
  "knowledge-update": "知识更新",
};

const sourceKindWords: Record<string, string> = {
  files: "知识文件", "youtube-channel": "YouTube 频道", "manual-profile": "成员设定",
};

// A line of the skill file's diff as the person reads it: its version line
// names the version by number and time, its source line the event that
// made it and what it was made from; any other line as it is.
function diffLineText(line: string): string {
  const version = /^(\s*[-*]?\s*)Distilled version:\s*`?([^`]+)`?\s*$/.exec(line);
  if (version) return `${version[1]}成员技能版本：${versionText(version[2])}`;
  const source = /^(\s*[-*]?\s*)Source:\s*(sourceEvent=.*)$/.exec(line);
  if (!source) return line;
  const fields = new Map(source[2].split(";").map((part) => {
    const [key, ...rest] = part.split("=");
    return [key.trim(), rest.join("=").trim()] as const;
  }));
  const event = fields.get("sourceEvent") ?? "";
  const kind = fields.get("sourceKind") ?? "";
  const files = fields.get("knowledgeFiles") ?? "";
  const from = kind === "files" && /^\d+$/.test(files) ? `${files} 个知识文件` : (sourceKindWords[kind] ?? kind);
  const words = [sourceEventWords[event] ?? event, from].filter((w) => w !== "");
  return `${source[1]}来源：${words.join(" · ")}`;
}

function Notice({ state, section }: { state: AdvisorsState; section: AdvisorsSection }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`advisors-notice advisors-notice-${section} ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

const isPicture = (avatar: string) => avatar.startsWith("file://") || avatar.startsWith("/");
const isPictograph = (avatar: string) => /\p{Extended_Pictographic}/u.test(avatar);

export function Avatar({ avatar, name }: { avatar: string; name: string }) {
  const picture = isPicture(avatar) ? assetUrlOf(avatar) : null;
  if (picture) return <img class="advisor-avatar" src={picture} alt={name} />;
  // An emoji is drawn only where the system has an emoji font; the name's
  // first character is drawn everywhere.
  const shown = avatar === "" || isPictograph(avatar) ? [...name.trim()][0] ?? "?" : avatar;
  return <span class="advisor-avatar advisor-avatar-text" aria-hidden="true" title={avatar}>{shown}</span>;
}

function AdvisorList({ state }: { state: AdvisorsState }) {
  return (
    <div class="advisors-list">
      <h2>智囊团</h2>
      <button type="button" disabled={state.busy.create === true} onClick={() => void createAdvisor({})}>新建成员</button>
      <Notice state={state} section="main" />
      {state.loaded && state.advisors.length === 0 && <p class="muted advisors-empty">还没有成员，可以从下面的模板创建。</p>}
      <ul>
        {state.advisors.map((a) => (
          <li key={a.id} class={`advisor-row${state.selected === a.id ? " active" : ""}`} data-advisor={a.id}>
            <button type="button" class="advisor-open" onClick={() => selectAdvisor(a.id)}>
              <Avatar avatar={a.avatar} name={a.name} />
              <span class="advisor-name">{a.name}</span>
              <span class="advisor-skill-mark muted">{skillStatusText(a, "成员技能未生成")}</span>
            </button>
          </li>
        ))}
      </ul>
      <h3>模板</h3>
      {state.templates.length === 0 && <p class="muted">没有可用的模板。</p>}
      <ul class="advisor-templates">
        {state.templates.map((t) => (
          <li key={t.id} data-template={t.id}>
            <Avatar avatar={t.avatar} name={t.name} />
            <span class="advisor-name">{t.name}</span>
            {t.category && <span class="muted"> · {t.category}</span>}
            <p class="muted">{t.description}</p>
            <button type="button" disabled={state.busy.create === true} onClick={() => void createFromTemplate(t)}>
              用此模板创建
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function Editor({ state, advisor }: { state: AdvisorsState; advisor: Advisor }) {
  const identity = [advisor.id, advisor.updatedAt];
  const [name, setName] = useDraft(advisor.name, identity);
  const [avatar, setAvatar] = useDraft(advisor.avatar, identity);
  const [personality, setPersonality] = useDraft(advisor.personality, identity);
  const [prompt, setPrompt] = useDraft(advisor.systemPrompt, identity);
  const [language, setLanguage] = useDraft(advisor.knowledgeLanguage, identity);
  const [confirming, setConfirming] = useState(false);
  const save = () => void saveAdvisor(advisor.id, { name, avatar, personality, systemPrompt: prompt, knowledgeLanguage: language });
  return (
    <section class="advisor-editor">
      <div class="advisor-editor-head">
        <Avatar avatar={avatar} name={name} />
        <h3>{advisor.name}</h3>
      </div>
      <Field label="名称"><input type="text" value={name} onInput={(e) => setName(e.currentTarget.value)} /></Field>
      <Field label="头像">
        <span class="advisor-avatar-field">
          {/* An emoji is drawn as the rows draw it, not typed into the box (where no emoji font shows it). */}
          <Avatar avatar={avatar} name={name} />
          <input type="text" aria-label="头像文字" value={isPictograph(avatar) || isPicture(avatar) ? "" : avatar}
                 placeholder={isPictograph(avatar) ? "已设为表情，可输入文字替换" : isPicture(avatar) ? "已选图片" : "一个字或表情"}
                 onInput={(e) => setAvatar(e.currentTarget.value)} />
          <button type="button" disabled={state.busy.avatar === true}
                  onClick={() => void chooseAvatar().then((url) => { if (url) setAvatar(url); })}>选择图片</button>
        </span>
      </Field>
      <Field label="一句话描述" wide>
        <input type="text" value={personality} onInput={(e) => setPersonality(e.currentTarget.value)} />
      </Field>
      <Field label="系统提示词" wide>
        <textarea rows={8} value={prompt} onInput={(e) => setPrompt(e.currentTarget.value)} />
      </Field>
      <div class="advisor-actions">
        <button type="button" disabled={state.busy.optimize === true}
                onClick={() => void optimizePrompt(false, { name, personality, prompt })}>
          {state.busy.optimize ? "优化中…" : "优化"}
        </button>
        <button type="button" disabled={state.busy["optimize-deep"] === true}
                onClick={() => void optimizePrompt(true, { name, personality, prompt })}>
          {state.busy["optimize-deep"] ? "深度优化中…" : "深度优化"}
        </button>
      </div>
      {state.suggestedPrompt !== null && (
        <div class="advisor-suggestion">
          <p class="muted">模型给出的提示词：</p>
          <pre>{state.suggestedPrompt}</pre>
          <button type="button" onClick={() => { setPrompt(state.suggestedPrompt ?? ""); dropSuggestedPrompt(); }}>采用</button>
          <button type="button" onClick={dropSuggestedPrompt}>不用</button>
        </div>
      )}
      <Field label="知识语言（留空则自动识别）">
        <input type="text" value={language} placeholder="例如 中文 或 English" onInput={(e) => setLanguage(e.currentTarget.value)} />
      </Field>
      <div class="advisor-actions">
        <button type="button" disabled={state.busy.save === true} onClick={save}>保存</button>
        <button type="button" disabled={state.busy.chat === true} onClick={() => void startChat(advisor)}>与该成员对话</button>
        {!confirming && <button type="button" class="reject" onClick={() => setConfirming(true)}>删除成员</button>}
        {confirming && (
          <span class="advisor-confirm">
            删除该成员？知识文件会保留在磁盘上。
            <button type="button" class="reject" onClick={() => { setConfirming(false); void deleteAdvisor(advisor.id); }}>确认删除</button>
            <button type="button" onClick={() => setConfirming(false)}>取消</button>
          </span>
        )}
      </div>
      <Notice state={state} section="editor" />
    </section>
  );
}

async function startChat(advisor: Advisor): Promise<void> {
  const id = await openBoundChat(advisor);
  if (id === null) return;
  await refreshSavedSessions();
  openChatSession(id);
  location.hash = "#chat";
}

function Knowledge({ state, advisor }: { state: AdvisorsState; advisor: Advisor }) {
  return (
    <section class="advisor-knowledge">
      <h3>知识文件（{advisor.knowledgeFiles.length}）</h3>
      <div class="advisor-actions">
        <button type="button" disabled={state.busy.pick === true} onClick={() => void pickKnowledge(false)}>添加文件</button>
        <button type="button" disabled={state.busy.pick === true} onClick={() => void pickKnowledge(true)}>添加文件夹</button>
      </div>
      {state.picked.length > 0 && (
        <div class="advisor-picked">
          <p>已选择 {state.picked.length} 个文件：</p>
          <ul>{state.picked.slice(0, 20).map((p) => <li key={p} class="muted">{p}</li>)}</ul>
          {state.picked.length > 20 && <p class="muted">…还有 {state.picked.length - 20} 个</p>}
          <button type="button" disabled={state.busy.import === true}
                  onClick={() => void importKnowledge(advisor.id, state.picked)}>
            {state.busy.import ? "导入中…" : `导入 ${state.picked.length} 个文件`}
          </button>
          <button type="button" onClick={clearPicked}>取消</button>
        </div>
      )}
      {state.busy.import === true && state.picked.length === 0 && <p class="muted">导入中，完成后会据此更新成员技能…</p>}
      <Notice state={state} section="knowledge" />
      {advisor.knowledgeFiles.length === 0 && <p class="muted">还没有知识文件。</p>}
      <ul class="advisor-files">
        {advisor.knowledgeFiles.map((file) => (
          <li key={file} data-file={file}>
            <span>{file}</span>
            <button type="button" disabled={state.busy[`remove:${file}`] === true}
                    onClick={() => void removeKnowledge(advisor.id, file)}>移除</button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function MemberSkill({ state, advisor }: { state: AdvisorsState; advisor: Advisor }) {
  const overview = state.overview;
  const candidate = overview?.candidate ?? null;
  return (
    <section class="advisor-skill">
      <h3>成员技能</h3>
      <p class="advisor-skill-status" data-status={advisor.memberSkillOff ? "off" : advisor.memberSkillStatus}>
        状态：{skillStatusText(advisor, advisor.memberSkillStatus)}
        {advisor.memberSkillVersion && <span> · 当前版本 <span class="advisor-skill-version" data-version={advisor.memberSkillVersion}>{versionText(advisor.memberSkillVersion)}</span></span>}
      </p>
      {advisor.memberSkillLastError && <p class="error">{advisor.memberSkillLastError}</p>}
      <div class="advisor-actions">
        <button type="button" disabled={state.busy.distill === true} onClick={() => void distill(advisor.id)}>
          {state.busy.distill ? "更新中…" : "更新成员技能"}
        </button>
        <button type="button" disabled={state.busy.evaluate === true} onClick={() => void evaluate(advisor.id)}>评估</button>
      </div>
      {state.score && (
        <p class={`advisor-score ${state.score.passed ? "ok" : "warn"}`}>
          评分 <strong class="advisor-score-value">{state.score.score}</strong> / 100（通过线 {state.score.threshold}）
          {state.score.passed ? " · 可以使用" : " · 需要复查"}
        </p>
      )}
      {candidate && (
        <div class="advisor-candidate">
          <p>
            候选版本 <span class="advisor-candidate-version" data-version={candidate.version}>{versionText(candidate.version)}</span>
            <span class="muted"> · 来自{sourceEventWords[candidate.sourceEvent] ?? candidate.sourceEvent}</span>
          </p>
          <p class="muted">与当前版本相比：新增 {candidate.addedCount} 行，删去 {candidate.removedCount} 行</p>
          <ul class="advisor-diff">
            {candidate.added.map((line, i) => <li key={`a${i}`} class="advisor-diff-added">+ {diffLineText(line)}</li>)}
            {candidate.removed.map((line, i) => <li key={`r${i}`} class="advisor-diff-removed">− {diffLineText(line)}</li>)}
          </ul>
          <button type="button" disabled={state.busy.publish === true}
                  onClick={() => void publishCandidate(advisor.id, candidate.version)}>发布候选</button>
          <button type="button" disabled={state.busy.discard === true} onClick={() => void discardCandidate(advisor.id)}>丢弃候选</button>
        </div>
      )}
      {overview && overview.versions.length > 0 && (
        <details class="advisor-versions">
          <summary>历史版本（{overview.versions.length}）</summary>
          <ul>
            {overview.versions.map((v) => (
              <li key={v.version} data-version={v.version}>
                <span>{versionText(v.version)}</span>
                {v.version === advisor.memberSkillVersion
                  ? <span class="muted"> · 当前</span>
                  : <button type="button" disabled={state.busy[`rollback:${v.version}`] === true}
                            onClick={() => void rollbackTo(advisor.id, v.version)}>回滚到此版本</button>}
              </li>
            ))}
          </ul>
        </details>
      )}
      <Notice state={state} section="skill" />
    </section>
  );
}

function Youtube({ state, advisor }: { state: AdvisorsState; advisor: Advisor }) {
  const channel = advisor.youtubeChannel ?? {};
  const identity = [advisor.id, advisor.updatedAt];
  const [url, setUrl] = useDraft(typeof channel.url === "string" ? channel.url : "", identity);
  const [enabled, setEnabled] = useDraft(channel.backgroundEnabled === true, identity);
  const [minutes, setMinutes] = useDraft(
    typeof channel.refreshIntervalMinutes === "number" ? String(channel.refreshIntervalMinutes) : "180", identity);
  const save = () => {
    const interval = Number.parseInt(minutes, 10);
    void saveYoutube(advisor.id, {
      url,
      backgroundEnabled: enabled,
      ...(Number.isFinite(interval) ? { refreshIntervalMinutes: interval } : {}),
    });
  };
  return (
    <section class="advisor-youtube">
      <h3>YouTube 频道</h3>
      <Field label="频道地址" wide><input type="text" value={url} onInput={(e) => setUrl(e.currentTarget.value)} /></Field>
      <Field label="刷新间隔（分钟）">
        <input type="number" value={minutes} onInput={(e) => setMinutes(e.currentTarget.value)} />
      </Field>
      <label class="advisor-check">
        <input type="checkbox" checked={enabled} onChange={(e) => setEnabled(e.currentTarget.checked)} />后台刷新
      </label>
      <div class="advisor-actions">
        <button type="button" disabled={state.busy["youtube-save"] === true} onClick={save}>保存频道设置</button>
        <button type="button" disabled={state.busy["youtube-refresh"] === true} onClick={() => void refreshVideos(advisor.id)}>刷新视频</button>
      </div>
      <p class="muted">本版本不内置视频下载：刷新和字幕下载会如实报告失败。</p>
      <Notice state={state} section="youtube" />
    </section>
  );
}

function AdvisorsView() {
  const state = useLiveStore(advisorsStore);
  const advisor = selectedAdvisor(state);
  return (
    <div class="advisors-view">
      <AdvisorList state={state} />
      <div class="advisor-detail">
        {advisor ? (
          <>
            <Editor state={state} advisor={advisor} />
            <Knowledge state={state} advisor={advisor} />
            <MemberSkill state={state} advisor={advisor} />
            <Youtube state={state} advisor={advisor} />
          </>
        ) : <p class="muted">选择或新建一个成员。</p>}
      </div>
    </div>
  );
}

export function renderAdvisors(root: HTMLElement): () => void {
  root.replaceChildren();
  startAdvisorEvents();
  render(<AdvisorsView />, root);
  void loadAdvisors().then(() => {
    const id = advisorsStore.get().selected;
    if (id) selectAdvisor(id);
  });
  void loadTemplates();
  return () => render(null, root);
}
