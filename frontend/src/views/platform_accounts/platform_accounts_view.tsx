// The view 平台账号: the creator platform accounts a capture client imported
// through the Accounts API, the three main platforms' bindings, and one
// account's detail (profile, posts with their transcript state, media,
// comments, learning state, the learned creator profile and writing-style
// skill as text, the memory candidates and a way to its folder; the files it
// did not read, each with why, counted with the posts they would be). With no
// account yet it tells where a client sends its imports; never the token.
import { render } from "preact";
import { withoutFrontMatter } from "../../components/document_text";
import { DocumentMarkdown } from "../../components/markdown_view";
import { useLiveStore } from "../live_store";
import { millisText, storedTimeText } from "../time_text";
import { platformWord } from "../words";
import {
  closePlatformAccounts, openAccountFolder, openPlatformAccounts, platformAccountsStore, refreshAccounts, showAccount,
  type AccountDetail, type LeftOutFile, type PlatformAccountsState, type Section,
} from "./platform_accounts_store";
import "./platform_accounts.css";

const platformName = platformWord;

// A sheet's "平台：<id>" line names the platform.
const platformLine = /^([-*]?\s*平台[：:]\s*)([a-z_]+)\s*$/gm;

const candidateKindLabels: Record<string, string> = {
  account_profile: "账号画像", account_preference: "账号偏好", account_guardrail: "创作禁区",
};

const transcriptLabels: Record<string, string> = { pending: "等待转写", failed: "转写失败", ready: "已就绪" };
const learningLabels: Record<string, string> = {
  waiting_transcription: "等待视频转写", transcription_failed: "视频转写失败", completed: "已完成学习",
};

function NoticeLine({ state, section }: { state: PlatformAccountsState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`pa-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

const when = (text: string) => (text ? millisText(text) : "—");

function EmptyState({ state }: { state: PlatformAccountsState }) {
  return (
    <div class="pa-empty">
      <p>还没有导入的平台账号。采集插件可以把你在平台上的账号、作品、素材和评论导入到这里：</p>
      <dl>
        <dt>导入地址</dt>
        <dd><code>{state.apiAddress || "/api/accounts"}</code></dd>
        <dt>访问令牌</dt>
        <dd>保存在应用数据目录的 <code>assistant-daemon.token</code> 文件中，可在 设置 → 本地助手服务 中复制。</dd>
      </dl>
    </div>
  );
}

// The learned count a sheet names ("已导入历史内容：N 条" is the count it was
// learned from); the files it points the model to are not the reader's.
const learnedCount = /^[-*]?\s*已导入历史内容[：:]\s*(\d+)\s*条\s*$/m;
const modelFileLines = /^[-*]?\s*(证据包|质量报告)[：:].*\n?/gm;

// Why a sheet shows no text: its file left out (with the reason), learning
// done and no file there, or learning not done yet.
function emptySheetText(file: string, leftOut: LeftOutFile | undefined, learned: boolean): string {
  if (leftOut) return `没有读取 ${file}：${leftOut.reason}`;
  if (learned) return `学习已完成，但账号文件夹里没有 ${file}。`;
  return "学习完成后在这里显示。";
}

function ProfileSheet({ text, imported, waiting, className, file, leftOut, done }: {
  text: string; imported: number; waiting: boolean; className: string; file: string;
  leftOut: LeftOutFile | undefined; done: boolean;
}) {
  if (!text) {
    return <p class={`pa-text ${leftOut ? "error" : "muted"} ${className}`}>{emptySheetText(file, leftOut, done)}</p>;
  }
  const found = learnedCount.exec(text);
  const learned = found ? Number(found[1]) : null;
  const shown = text.replace(learnedCount, (line) => line.replace("已导入历史内容", "学习所用内容")).replace(modelFileLines, "")
    .replace(platformLine, (_line, lead: string, id: string) => `${lead}${platformName(id)}`);
  return (
    <div class={`pa-text ${className}`}>
      {waiting && learned !== null && learned !== imported && (
        <p class="pa-stale muted" data-learned={learned}>
          这份按 {learned} 条内容学习；现已导入 {imported} 条，视频转写完成后会重新学习。
        </p>
      )}
      <DocumentMarkdown text={shown} />
    </div>
  );
}

function Detail({ state, detail }: { state: PlatformAccountsState; detail: AccountDetail }) {
  const a = detail.account;
  const imported = Math.max(a.postCount, detail.posts.length);
  const waiting = detail.learningStatus === "waiting_transcription" || detail.learningStatus === "transcription_failed";
  const learned = detail.learningStatus === "completed";
  const leftOutFile = (file: string) => detail.leftOut.find((f) => f.file === file);
  const leftOutPosts = detail.leftOut.filter((f) => f.file.startsWith("posts/")).length;
  const postCount = detail.posts.length + leftOutPosts;
  return (
    <section class="pa-detail" data-account={a.id}>
      <header class="pa-detail-head">
        <h3>{a.username || a.id}</h3>
        <span class="pa-platform">{platformName(a.platform)}</span>
        <button type="button" disabled={state.busy.folder === true || !detail.folder}
                onClick={() => void openAccountFolder(detail.folder)}>打开账号文件夹</button>
      </header>
      <NoticeLine state={state} section="detail" />
      <dl class="pa-facts">
        <dt>平台用户 ID</dt><dd>{a.platformUserId || "—"}</dd>
        <dt>学习状态</dt>
        <dd class="pa-learning" data-status={detail.learningStatus}>
          {learningLabels[detail.learningStatus] ?? (detail.learningStatus || "尚未学习")}
          {detail.pending > 0 && `（${detail.pending} 条等待转写）`}
          {detail.failed > 0 && `（${detail.failed} 条转写失败）`}
        </dd>
        <dt>最近导入</dt><dd>{when(a.lastImportedAt)}</dd>
        <dt>最近学习</dt><dd>{when(a.lastLearnedAt)}</dd>
      </dl>
      {detail.leftOut.length > 0 && (
        <section class="pa-left-out">
          <h4>未读取的文件（{detail.leftOut.length}）</h4>
          <ul>
            {detail.leftOut.map((f) => (
              <li key={f.file} data-file={f.file}><code>{f.file}</code>：{f.reason}</li>
            ))}
          </ul>
        </section>
      )}
      <h4 class="pa-posts-heading">作品（{postCount}{leftOutPosts > 0 ? `，其中 ${leftOutPosts} 篇未读取` : ""}）</h4>
      <ul class="pa-posts">
        {detail.posts.map((post) => (
          <li key={post.id} class="pa-post" data-post={post.id}>
            <span class="pa-post-title">{post.title}</span>
            <span class="pa-muted pa-post-date">{post.date ? storedTimeText(post.date) : "—"}</span>
            {post.transcript && (
              <span class={`pa-transcript ${post.transcript}`} data-state={post.transcript}>
                {transcriptLabels[post.transcript] ?? post.transcript}
              </span>
            )}
          </li>
        ))}
      </ul>
      <h4>素材（{detail.media.length}）</h4>
      <ul class="pa-media">
        {detail.media.map((m) => (
          <li key={m.id}><span class="pa-kind">{m.kind}</span> <span class="pa-muted">{m.url}</span></li>
        ))}
      </ul>
      <h4>评论（{detail.comments.length}）</h4>
      <ul class="pa-comments">
        {detail.comments.map((c) => (
          <li key={c.id}><strong>{c.author || "匿名"}</strong>：{c.text}</li>
        ))}
      </ul>
      <h4>创作者画像</h4>
      <ProfileSheet text={detail.creatorProfile} imported={imported} waiting={waiting} className="pa-profile"
                    file="CreatorProfile.md" leftOut={leftOutFile("CreatorProfile.md")} done={learned} />
      <h4>写作风格技能</h4>
      <ProfileSheet text={withoutFrontMatter(detail.writingStyleSkill)} imported={imported} waiting={waiting} className="pa-skill"
                    file="writing-style-skill/SKILL.md" leftOut={leftOutFile("writing-style-skill/SKILL.md")} done={learned} />
      <h4>长期记忆候选（{detail.candidates.length}）</h4>
      <ul class="pa-candidates">
        {detail.candidates.map((c, i) => (
          <li key={i} data-synced={c.synced ? "true" : "false"}>
            <span class="pa-kind" data-kind={c.kind || "account_profile"}>{candidateKindLabels[c.kind || "account_profile"] ?? c.kind}</span> {c.text}
            <span class={`pa-synced ${c.synced ? "on" : ""}`}>{c.synced ? "已写入记忆" : "待写入"}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function PlatformAccountsView() {
  const state = useLiveStore(platformAccountsStore);
  return (
    <div class="platform-accounts">
      <div class="pa-side">
        <header class="pa-head">
          <h2>平台账号</h2>
          <button type="button" disabled={state.busy.list === true} onClick={refreshAccounts}>刷新</button>
        </header>
        <ul class="pa-bindings">
          {state.bindings.map((b) => (
            <li key={b.platform} data-platform={b.platform} data-bound={b.bound ? "true" : "false"}>
              <span>{platformName(b.platform)}</span>
              <span class={b.bound ? "pa-bound" : "pa-muted"}>{b.bound ? `已绑定 @${b.username}` : "未绑定"}</span>
            </li>
          ))}
        </ul>
        <NoticeLine state={state} section="list" />
        {state.loaded && state.accounts.length === 0 ? <EmptyState state={state} /> : (
          <ul class="pa-accounts">
            {state.accounts.map((a) => (
              <li key={a.id}>
                <button type="button" class={`pa-account ${state.openId === a.id ? "active" : ""}`} data-account={a.id}
                        onClick={() => showAccount(a.id)}>
                  <span class="pa-account-name">{a.username || a.id}</span>
                  <span class="pa-platform">{platformName(a.platform)}</span>
                  <span class="pa-counts">{a.postCount} 篇作品 · {a.mediaCount} 个素材 · {a.commentCount} 条评论</span>
                  <span class="pa-muted">导入 {when(a.lastImportedAt)} · 学习 {when(a.lastLearnedAt)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div class="pa-main">
        {state.detail ? <Detail state={state} detail={state.detail} />
          : state.openId ? <p class="pa-muted">正在读取账号…</p>
          : state.accounts.length > 0 && <p class="pa-muted">选择一个账号查看详情。</p>}
      </div>
    </div>
  );
}

export function renderPlatformAccounts(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<PlatformAccountsView />, root);
  openPlatformAccounts();
  return () => {
    closePlatformAccounts();
    render(null, root);
  };
}
