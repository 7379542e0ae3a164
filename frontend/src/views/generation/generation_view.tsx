// The view 生成: a prompt for pictures or a video, their number, aspect
// ratio, quality and reference pictures (chosen from anywhere and kept in
// the workspace, or typed as addresses); 提交任务 hands it to the media job
// runtime and follows the job here (its progress, previews and 取消), while
// 立即生成 makes it inside the call and shows the pictures or the player.
import { render } from "preact";
import { AssetPlayer, playedKindOf } from "../../components/asset_player";
import { assetUrlOf } from "../../components/asset_url";
import { FilePick } from "../../components/file_pick";
import { useKeptDraft } from "../draft";
import { useLiveStore } from "../live_store";
import {
  cancelFollowedJob, dropChosenReference, generateNow, generationDraft, generationStore, keepChosenReferences, submitJob,
  type GeneratedAsset, type GenerationForm, type GenerationState,
} from "./generation_store";
import { FailureNotice, JobFailure, RetryNote } from "../media_jobs/job_failure";
import { jobHeading } from "../media_jobs/media_job_words";
import "./generation.css";

const statusNames: Record<string, string> = {
  queued: "排队中", submitting: "提交中", persisting: "保存中", polling: "生成中", downloading: "下载中",
  cancel_requested: "取消中", completed: "已完成", failed: "失败", cancelled: "已取消", dead_lettered: "已放弃",
};
const activeStatuses = ["queued", "submitting", "persisting", "polling", "binding", "downloading"];

function Preview({ asset }: { asset: GeneratedAsset }) {
  const src = assetUrlOf(asset.absolutePath || asset.previewUrl);
  if (!src) return null;
  const played = playedKindOf(asset.mimeType);
  if (played === "video") return <AssetPlayer kind="video" className="generation-video" src={src} />;
  if (played === "audio") return <AssetPlayer kind="audio" className="generation-audio" src={src} />;
  return <img class="generation-image" src={src} alt={asset.title ?? "生成的图片"} />;
}

function Job({ state }: { state: GenerationState }) {
  const job = state.job;
  const notice = state.notices.job;
  if (!job) return null;
  const percent = job.total > 0 ? Math.min(100, Math.round((job.done / job.total) * 100)) : 0;
  const failed = job.status === "failed" || job.status === "dead_lettered";
  // A job waiting to try again after a failure says so, not that it queues.
  const retrying = (job.status === "queued" || job.status === "submitting") && !!job.lastError;
  return (
    <section class="generation-job" data-job-id={job.jobId} data-status={job.status} data-retrying={retrying ? "" : undefined}>
      <div><strong>{retrying ? "失败后重试中" : statusNames[job.status] ?? job.status}</strong> <span class="muted generation-job-heading">{jobHeading(job)}</span></div>
      <div class="generation-bar" role="progressbar" aria-label="进度" aria-valuenow={percent}><span style={{ width: `${percent}%` }} /></div>
      <span class="muted generation-job-count">{job.done}/{job.total}</span>
      {failed && job.lastError && <JobFailure lead="生成失败：" text={job.lastError} className="generation-job-failure" />}
      {retrying && job.lastError && <RetryNote text={job.lastError} className="generation-job-retry" />}
      {job.previews.length > 0 && <div class="generation-results">{job.previews.map((a) => <Preview key={a.id} asset={a} />)}</div>}
      {activeStatuses.includes(job.status) && (
        <button type="button" disabled={state.busy.cancel === true} onClick={() => void cancelFollowedJob()}>取消</button>
      )}
      {notice && (notice.error ? <FailureNotice text={notice.text} /> : <p class="muted">{notice.text}</p>)}
    </section>
  );
}

function Generation() {
  const state = useLiveStore(generationStore);
  // The form is kept while the view is closed: what was typed and chosen is
  // there again when the person comes back.
  const [form, setForm] = useKeptDraft(generationDraft);
  const set = (patch: Partial<GenerationForm>) => setForm((current) => ({ ...current, ...patch }));
  const chosenCount = form.chosen.length;
  const busy = state.busy.submit === true || state.busy.direct === true;
  const formNotice = state.notices.form;
  const directNotice = state.notices.direct;
  return (
    <div class="generation">
      <h2>生成</h2>
      <div class="generation-form">
        <label for="generation-prompt">描述</label>
        <textarea id="generation-prompt" aria-label="描述" value={form.prompt} placeholder="想生成什么？"
                  onInput={(e) => set({ prompt: e.currentTarget.value })} />
        <label for="generation-kind">类型</label>
        <select id="generation-kind" aria-label="类型" value={form.kind}
                onChange={(e) => set({ kind: e.currentTarget.value === "video" ? "video" : "image" })}>
          <option value="image">图片</option>
          <option value="video">视频</option>
        </select>
        <label for="generation-count">数量</label>
        <select id="generation-count" aria-label="数量" value={String(form.count)}
                onChange={(e) => set({ count: Number(e.currentTarget.value) })}>
          {[1, 2, 3, 4].map((n) => <option key={n} value={String(n)}>{n}</option>)}
        </select>
        <label for="generation-ratio">画面比例</label>
        <select id="generation-ratio" aria-label="画面比例" value={form.aspectRatio}
                onChange={(e) => set({ aspectRatio: e.currentTarget.value })}>
          {["1:1", "3:4", "4:3", "9:16", "16:9"].map((r) => <option key={r} value={r}>{r}</option>)}
        </select>
        {form.kind === "image" && <>
          <label for="generation-quality">画质</label>
          <select id="generation-quality" aria-label="画质" value={form.quality}
                  onChange={(e) => set({ quality: e.currentTarget.value })}>
            <option value="low">低</option>
            <option value="medium">标准</option>
            <option value="high">高</option>
          </select>
        </>}
        <label for="generation-references">参考图</label>
        <div class="generation-references">
          <FilePick label="选择参考图" accept="image/*" multiple disabled={state.busy.references === true}
                    chosen={state.busy.references === true ? "正在复制到工作区…"
                      : chosenCount > 0 ? `已添加 ${chosenCount} 张` : ""}
                    onPick={(input) => {
                      const files = [...(input.files ?? [])];
                      input.value = "";
                      void keepChosenReferences(files);
                    }} />
          {form.chosen.length > 0 && (
            <ul class="generation-chosen" aria-label="已选参考图">
              {form.chosen.map((file) => (
                <li key={file.path} data-path={file.path}>
                  <span>{file.fileName}</span>
                  <button type="button" aria-label={`移除 ${file.fileName}`} onClick={() => dropChosenReference(file.path)}>×</button>
                </li>
              ))}
            </ul>
          )}
          <textarea id="generation-references" aria-label="参考图" value={form.references}
                    placeholder="或每行填写一个图片地址、本地路径" onInput={(e) => set({ references: e.currentTarget.value })} />
        </div>
        <div class="generation-actions">
          {/* The form as it stands: a press right after typing may come before the re-render. */}
          <button type="button" disabled={busy} onClick={() => void submitJob(generationDraft.store.get())}>提交任务</button>
          <button type="button" disabled={busy} onClick={() => void generateNow(generationDraft.store.get())}>立即生成</button>
        </div>
      </div>
      {formNotice && (formNotice.error ? <FailureNotice text={formNotice.text} className="generation-form-notice" />
        : <p class="muted generation-form-notice">{formNotice.text}</p>)}
      <Job state={state} />
      {state.busy.direct === true && <p class="muted generation-running">正在生成，请稍候…</p>}
      {directNotice && (directNotice.error ? <FailureNotice text={directNotice.text} className="generation-direct-notice" />
        : <p class="generation-direct-notice muted">{directNotice.text}</p>)}
      {state.results.length > 0 && (
        <div class="generation-results generation-direct">{state.results.map((a) => <Preview key={a.id} asset={a} />)}</div>
      )}
    </div>
  );
}

export function renderGeneration(root: HTMLElement): () => void {
  render(<Generation />, root);
  return () => render(null, root);
}
