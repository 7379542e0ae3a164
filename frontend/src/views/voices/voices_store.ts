// What the voices tab holds: the listed voices with the list's error
// banners, the clone job it queued (followed through "generation:get-job"
// until it ends), the spoken sample and the voice waiting for a confirmed
// deletion and the subjects a clone may belong to; and the tab's forms,
// kept while the tab is closed.
import { keepChosenFile, type KeptFile } from "../../components/chosen_file";
import { clearSampleRecordingNotice } from "./sample_recording";
import { callChannel, errorText, members } from "../channel_call";
import { keptDraft } from "../draft";
import { liveStore } from "../live_store";
import { readJobView, type JobView } from "../media_jobs/media_jobs_store";
import { attemptWithLead, sectionActions, type SectionState } from "../section_state";

export interface VoiceItem {
  id: string;
  name: string;
  source: string;
  language: string;
  model: string;
}

export interface CloneForm {
  // A workspace path typed; the sample chosen with the chooser otherwise
  // (shown by name, sent by its path in the workspace).
  samplePath: string;
  chosen: KeptFile | null;
  name: string;
  language: string;
  targetModel: string;
  subjectId: string;
  consent: boolean;
}

export interface SpeakForm {
  text: string;
  voiceId: string;
  model: string;
  speed: number;
}

export type CloneJob = JobView;

export type Section = "list" | "clone" | "speak" | "delete";

export interface VoicesState extends SectionState<Section> {
  voices: VoiceItem[];
  configError: string | null;
  remoteError: string | null;
  job: CloneJob | null;
  spoken: { path: string; title: string } | null;
  confirmDelete: string | null;
  // The subjects a clone may belong to, by name.
  subjects: { id: string; name: string }[];
}

export const voicesStore = liveStore<VoicesState>({
  voices: [], configError: null, remoteError: null, job: null, spoken: null, confirmDelete: null, subjects: [],
  busy: {}, notices: {},
});
const actions = sectionActions<Section, VoicesState>(voicesStore);
export const voiceFilterDraft = keptDraft({ language: "", model: "" });
export const cloneDraft = keptDraft<CloneForm>({
  samplePath: "", chosen: null, name: "", language: "", targetModel: "", subjectId: "", consent: false,
});
export const speakDraft = keptDraft<SpeakForm>({ text: "", voiceId: "", model: "", speed: 1 });
const finished = ["completed", "failed", "cancelled", "dead_lettered"];

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function voiceOf(value: unknown): VoiceItem | null {
  const v = value as Record<string, unknown>;
  if (!v || typeof v !== "object") return null;
  const id = text(v.voiceId) || text(v.voice_id) || text(v.id) || text(v.value);
  if (id === "") return null;
  const source = v.source === "subject" ? "clone" : v.source === "system" || v.systemVoice === true ? "system" : "gateway";
  return {
    id, name: text(v.name) || text(v.title) || id, source,
    language: text(v.languageZh) || text(v.language), model: text(v.targetTtsModel) || text(v.ttsModel),
  };
}

// A refusal shown with its Chinese lead before the back end's own text.
const withLead = <R>(section: Section, action: string, lead: string, work: () => Promise<R>) =>
  attemptWithLead(actions, section, action, lead, work);

export async function loadVoices(model: string): Promise<void> {
  await withLead("list", "list", "无法读取音色：", async () => {
    const payload = model.trim() === "" ? {} : { model: model.trim() };
    const answer = (await callChannel("voice:list", payload)) as Record<string, unknown>;
    const voices = (Array.isArray(answer.voices) ? answer.voices : []).map(voiceOf).filter((v): v is VoiceItem => !!v);
    actions.change(() => ({
      voices, configError: typeof answer.configError === "string" ? answer.configError : null,
      remoteError: typeof answer.remoteError === "string" ? answer.remoteError : null,
    }));
  });
}

// The subjects of the library for the clone's 主体 picker.
export async function loadSubjectChoices(): Promise<void> {
  await withLead("clone", "subjects", "无法读取主体：", async () => {
    const answer = members(await callChannel("subjects:list", {}));
    const subjects = (Array.isArray(answer.subjects) ? answer.subjects : [])
      .map((item) => ({ id: text(members(item).id), name: text(members(item).name) }))
      .filter((subject) => subject.id !== "");
    actions.change(() => ({ subjects }));
  });
}

// A sample file chosen from anywhere, kept in the workspace's voice sample
// folder; it becomes the clone form's sample (shown by its name), even when
// the tab was left meanwhile.
export async function keepChosenSample(file: File): Promise<void> {
  await withLead("clone", "sample", "无法使用所选样本：", async () => {
    const kept = await keepChosenFile(file, "voice-sample");
    cloneDraft.store.update((form) => ({ ...form, samplePath: "", chosen: kept }));
    // A recording kept before is no longer the sample.
    clearSampleRecordingNotice();
  });
}

let following: number | null = null;

async function follow(jobId: string, model: string): Promise<void> {
  try {
    const job = readJobView(await callChannel("generation:get-job", { jobId }));
    if (!job) throw "任务不存在";
    actions.change(() => ({ job }));
    if (finished.includes(job.status)) {
      if (job.status === "completed") void loadVoices(model);
      return;
    }
  } catch (error) {
    actions.notify("clone", "复刻失败：" + errorText(error), true);
    return;
  }
  following = window.setTimeout(() => void follow(jobId, model), 700);
}

export async function startClone(form: CloneForm, listModel: string): Promise<void> {
  if (!form.consent) return;
  const samplePath = form.samplePath.trim() || form.chosen?.path || "";
  if (samplePath === "") return actions.notify("clone", "复刻失败：请先选择声音样本或填写它的路径", true);
  if (following !== null) window.clearTimeout(following);
  actions.change(() => ({ job: null }));
  await withLead("clone", "clone", "复刻失败：", async () => {
    const payload: Record<string, unknown> = { samplePath };
    // The voice's name also names the job, in 生成任务 too.
    if (form.name.trim() !== "") payload.name = payload.title = form.name.trim();
    if (form.language.trim() !== "") payload.language = form.language.trim();
    if (form.targetModel.trim() !== "") payload.targetTtsModel = form.targetModel.trim();
    if (form.subjectId.trim() !== "") payload.ownerAssetId = form.subjectId.trim();
    const accepted = (await callChannel("voice:clone", payload)) as { jobId?: unknown };
    if (typeof accepted.jobId !== "string") throw "任务没有返回编号";
    void follow(accepted.jobId, listModel);
  });
}

export async function cancelClone(): Promise<void> {
  const job = voicesStore.get().job;
  if (!job) return;
  await withLead("clone", "cancel", "无法取消：", async () => {
    await callChannel("generation:cancel-job", { jobId: job.jobId });
    void follow(job.jobId, "");
  });
}

export async function speakSample(form: SpeakForm): Promise<void> {
  if (form.text.trim() === "") return actions.notify("speak", "无法生成：请先写下要朗读的文字", true);
  if (form.voiceId === "") return actions.notify("speak", "无法生成：请先选择音色", true);
  actions.change(() => ({ spoken: null }));
  await withLead("speak", "speak", "无法生成：", async () => {
    const payload: Record<string, unknown> = {
      input: form.text.trim(), voiceId: form.voiceId, speed: form.speed, runtimeBypass: true, title: "试听",
    };
    if (form.model.trim() !== "") payload.model = form.model.trim();
    const answer = (await callChannel("voice:speech", payload)) as { path?: unknown };
    if (typeof answer.path !== "string") throw "没有返回音频文件";
    const path = answer.path;
    actions.change(() => ({ spoken: { path, title: form.text.trim().slice(0, 24) } }));
  });
}

export function askDelete(voiceId: string | null): void {
  actions.change(() => ({ confirmDelete: voiceId }));
}

export async function deleteVoice(voiceId: string, model: string): Promise<void> {
  await withLead("delete", "delete", "无法删除：", async () => {
    await callChannel("voice:delete", { voiceId });
    actions.change(() => ({ confirmDelete: null }));
    await loadVoices(model);
  });
}
