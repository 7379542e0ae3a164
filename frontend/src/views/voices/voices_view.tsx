// The tab 声音 of 生成: the voices to pick from (cloned, gateway and
// system voices with their badges, filtered by language and model, the
// list's error banners), a clone from a sample file once the consent line is
// ticked (the job followed with 取消), its sample chosen from anywhere (kept
// in the workspace) or recorded from the microphone when wanted and heard
// once kept, the subject it belongs to picked by name, a spoken sample played
// back, and a deletion confirmed first.
import { render } from "preact";
import { useEffect } from "preact/hooks";
import { AssetPlayer } from "../../components/asset_player";
import { assetUrlOf } from "../../components/asset_url";
import { FilePick } from "../../components/file_pick";
import { useKeptDraft } from "../draft";
import { useLiveStore } from "../live_store";
import {
  askDelete, cancelClone, cloneDraft, deleteVoice, keepChosenSample, loadSubjectChoices, loadVoices, speakDraft,
  speakSample, startClone, voiceFilterDraft, voicesStore, type VoicesState,
} from "./voices_store";
import { FailureNotice, JobFailure, RetryNote } from "../media_jobs/job_failure";
import { jobHeading } from "../media_jobs/media_job_words";
import { SampleRecorder } from "./sample_recorder";
import { clearSampleRecordingNotice } from "./sample_recording";
import "./voices.css";

const badges: Record<string, string> = { clone: "复刻", gateway: "网关", system: "系统" };
const statusNames: Record<string, string> = {
  queued: "排队中", submitting: "提交中", polling: "处理中", cancel_requested: "取消中", completed: "已完成",
  failed: "失败", cancelled: "已取消", dead_lettered: "已放弃",
};
const activeStatuses = ["queued", "submitting", "polling", "persisting"];

function Notice({ state, section }: { state: VoicesState; section: "list" | "clone" | "speak" | "delete" }) {
  const notice = state.notices[section];
  if (!notice) return null;
  if (notice.error) return <FailureNotice text={notice.text} className={`voices-notice-${section}`} />;
  return <p class={`voices-notice-${section} muted`}>{notice.text}</p>;
}

function CloneJobRow({ state }: { state: VoicesState }) {
  const job = state.job;
  if (!job) return null;
  const failed = job.status === "failed" || job.status === "dead_lettered";
  // A clone waiting to try again after a failure says so, not that it queues.
  const retrying = (job.status === "queued" || job.status === "submitting") && !!job.lastError;
  return (
    <div class="voices-job" data-job-id={job.jobId} data-status={job.status}>
      <strong>{retrying ? "失败后重试中" : statusNames[job.status] ?? job.status}</strong> <span class="muted voices-job-heading">{jobHeading(job)}</span>
      {failed && job.lastError && <JobFailure lead="复刻失败：" text={job.lastError} className="voices-job-failure" />}
      {retrying && job.lastError && <RetryNote text={job.lastError} className="voices-job-retry" />}
      {activeStatuses.includes(job.status) && (
        <button type="button" disabled={state.busy.cancel === true} onClick={() => void cancelClone()}>取消</button>
      )}
    </div>
  );
}

function Voices() {
  const state = useLiveStore(voicesStore);
  // The forms are kept while the tab is closed.
  const [filter, setFilter] = useKeptDraft(voiceFilterDraft);
  const [clone, setClone] = useKeptDraft(cloneDraft);
  const [speak, setSpeak] = useKeptDraft(speakDraft);
  useEffect(() => {
    void loadVoices(filter.model);
    void loadSubjectChoices();
  }, []);
  const languages = [...new Set(state.voices.map((v) => v.language).filter((l) => l !== ""))];
  const shown = state.voices.filter((v) => filter.language === "" || v.language === filter.language);
  return (
    <div class="voices">
      <h2>声音</h2>
      <section class="voices-list-section">
        <h3>音色</h3>
        <div class="voices-filters">
          <label for="voices-language">语言</label>
          <select id="voices-language" aria-label="语言" value={filter.language}
                  onChange={(e) => setFilter((f) => ({ ...f, language: e.currentTarget.value }))}>
            <option value="">全部</option>
            {languages.map((l) => <option key={l} value={l}>{l}</option>)}
          </select>
          <label for="voices-model">模型</label>
          <input id="voices-model" aria-label="模型" value={filter.model} placeholder="全部模型"
                 onInput={(e) => setFilter((f) => ({ ...f, model: e.currentTarget.value }))} />
          <button type="button" disabled={state.busy.list === true} onClick={() => void loadVoices(filter.model)}>刷新</button>
        </div>
        {state.configError && <p class="voices-banner error">未配置声音服务：{state.configError}</p>}
        {state.remoteError && <RemoteFailure text={state.remoteError} />}
        <Notice state={state} section="list" />
        <Notice state={state} section="delete" />
        <ul class="voices-list">
          {shown.map((v) => (
            <li key={v.id} class="voices-item" data-voice-id={v.id} data-source={v.source}>
              <span class={`voices-badge voices-badge-${v.source}`}>{badges[v.source]}</span>
              <span class="voices-name">{v.name}</span>
              <span class="muted">{v.language}{v.model ? ` · ${v.model}` : ""}</span>
              <button type="button" onClick={() => setSpeak((s) => ({ ...s, voiceId: v.id }))}>试听</button>
              {v.source !== "system" && (state.confirmDelete === v.id ? <>
                <button type="button" class="danger" disabled={state.busy.delete === true}
                        onClick={() => void deleteVoice(v.id, filter.model)}>确认删除</button>
                <button type="button" onClick={() => askDelete(null)}>不删除</button>
              </> : <button type="button" onClick={() => askDelete(v.id)}>删除</button>)}
            </li>
          ))}
        </ul>
      </section>

      <section class="voices-clone">
        <h3>复刻声音</h3>
        <div class="voices-form">
          <label for="voices-sample">声音样本</label>
          <div class="voices-sample" data-chosen-path={clone.chosen?.path}>
            <FilePick label="选择声音样本" accept="audio/*,video/*" disabled={state.busy.sample === true}
                      chosen={state.busy.sample === true ? "正在复制到工作区…" : clone.chosen?.fileName ?? ""}
                      onPick={(input) => {
                        const file = input.files?.[0];
                        input.value = "";
                        if (file) void keepChosenSample(file);
                      }} />
            <input id="voices-sample" aria-label="声音样本" value={clone.samplePath}
                   placeholder="或填写工作区内的音频、视频文件路径"
                   onInput={(e) => {
                     const typed = e.currentTarget.value;
                     // A typed sample replaces the recording kept before.
                     clearSampleRecordingNotice();
                     setClone((c) => ({ ...c, samplePath: typed, chosen: null }));
                   }} />
            {/* The kept sample (a recording or a chosen file) is heard before it is cloned. */}
            {clone.chosen && assetUrlOf(clone.chosen.path) && (
              <AssetPlayer kind="audio" className="voices-sample-player" src={assetUrlOf(clone.chosen.path) ?? ""} />
            )}
          </div>
          <span class="voices-form-label">录音</span>
          {/* A kept recording is the sample as a chosen file is: by its name. */}
          <SampleRecorder onKept={(path) => setClone((c) => ({
            ...c, samplePath: "", chosen: { path, fileName: path.split("/").pop() || path },
          }))} />
          <label for="voices-clone-name">名称</label>
          <input id="voices-clone-name" aria-label="名称" value={clone.name}
                 onInput={(e) => setClone((c) => ({ ...c, name: e.currentTarget.value }))} />
          <label for="voices-clone-language">样本语言</label>
          <input id="voices-clone-language" aria-label="样本语言" value={clone.language} placeholder="如 zh"
                 onInput={(e) => setClone((c) => ({ ...c, language: e.currentTarget.value }))} />
          <label for="voices-clone-model">目标模型</label>
          <input id="voices-clone-model" aria-label="目标模型" value={clone.targetModel} placeholder="默认使用设置中的模型"
                 onInput={(e) => setClone((c) => ({ ...c, targetModel: e.currentTarget.value }))} />
          <label for="voices-clone-subject">主体</label>
          <select id="voices-clone-subject" aria-label="主体" value={clone.subjectId}
                  onChange={(e) => setClone((c) => ({ ...c, subjectId: e.currentTarget.value }))}>
            <option value="">不关联主体</option>
            {state.subjects.map((subject) => <option key={subject.id} value={subject.id}>{subject.name}</option>)}
            {clone.subjectId !== "" && !state.subjects.some((subject) => subject.id === clone.subjectId) && (
              <option value={clone.subjectId}>（已不在主体库中）</option>
            )}
          </select>
          <label class="voices-consent">
            <input type="checkbox" aria-label="我确认已获得该声音本人的授权" checked={clone.consent}
                   onChange={(e) => setClone((c) => ({ ...c, consent: e.currentTarget.checked }))} />
            我确认已获得该声音本人的授权
          </label>
          <div class="voices-actions">
            <button type="button" disabled={!clone.consent || state.busy.clone === true}
                    onClick={() => void startClone(cloneDraft.store.get(), voiceFilterDraft.store.get().model)}>开始复刻</button>
          </div>
        </div>
        <Notice state={state} section="clone" />
        <CloneJobRow state={state} />
      </section>

      <section class="voices-speak">
        <h3>试听</h3>
        <div class="voices-form">
          <label for="voices-speak-text">文字</label>
          <textarea id="voices-speak-text" aria-label="文字" value={speak.text} placeholder="想让这个声音说什么？"
                    onInput={(e) => setSpeak((s) => ({ ...s, text: e.currentTarget.value }))} />
          <label for="voices-speak-voice">音色</label>
          <select id="voices-speak-voice" aria-label="音色" value={speak.voiceId}
                  onChange={(e) => setSpeak((s) => ({ ...s, voiceId: e.currentTarget.value }))}>
            <option value="">请选择</option>
            {state.voices.map((v) => <option key={v.id} value={v.id}>{v.name}（{badges[v.source]}）</option>)}
          </select>
          <label for="voices-speak-model">模型</label>
          <input id="voices-speak-model" aria-label="朗读模型" value={speak.model} placeholder="默认使用音色绑定的模型"
                 onInput={(e) => setSpeak((s) => ({ ...s, model: e.currentTarget.value }))} />
          <label for="voices-speak-speed">语速</label>
          <input id="voices-speak-speed" aria-label="语速" type="number" min="0.5" max="2" step="0.1" value={speak.speed}
                 onInput={(e) => setSpeak((s) => ({ ...s, speed: Number(e.currentTarget.value) || 1 }))} />
          <div class="voices-actions">
            <button type="button" disabled={state.busy.speak === true} onClick={() => void speakSample(speakDraft.store.get())}>朗读</button>
          </div>
        </div>
        {state.busy.speak === true && <p class="muted">正在生成，请稍候…</p>}
        <Notice state={state} section="speak" />
        {state.spoken && assetUrlOf(state.spoken.path) && (
          <AssetPlayer kind="audio" className="voices-player" src={assetUrlOf(state.spoken.path) ?? ""} />
        )}
      </section>
    </div>
  );
}

// The voice service's failure: one worded reason, what it answered once
// behind 详情.
const unreachable = /Failed to connect|Could not connect|Connection refused|timed out|Timeout|resolve host|Couldn't connect/i;

function RemoteFailure({ text }: { text: string }) {
  return (
    <div class="voices-banner error">
      <span class="voices-remote-reason">
        {unreachable.test(text) ? "无法连接声音服务，请检查声音服务地址和网络后点击刷新" : "声音服务暂时无法读取音色列表"}
      </span>
      <details class="voices-remote-detail"><summary>详情</summary><pre>{text}</pre></details>
    </div>
  );
}

export function renderVoices(root: HTMLElement): () => void {
  render(<Voices />, root);
  return () => render(null, root);
}
