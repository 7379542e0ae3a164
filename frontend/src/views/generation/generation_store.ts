// What the view 生成 holds: the form (kept while the view is closed), the job it submitted (followed through
// "generation:get-job" until it ends) and the direct road's results.
import { keepChosenFile, type KeptFile } from "../../components/chosen_file";
import { callChannel, errorText } from "../channel_call";
import { keptDraft } from "../draft";
import { liveStore } from "../live_store";
import { readJobView, type JobView } from "../media_jobs/media_jobs_store";
import { attemptWithLead, sectionActions, type SectionState } from "../section_state";

export type MediaKind = "image" | "video";

export interface GenerationForm {
  prompt: string;
  kind: MediaKind;
  count: number;
  aspectRatio: string;
  quality: string;
  // Addresses or paths typed, one a line.
  references: string;
  // Pictures chosen with the chooser, kept in the workspace: shown by name,
  // sent by their path there.
  chosen: KeptFile[];
}

export interface GeneratedAsset {
  id: string;
  title: string | null;
  mimeType: string | null;
  absolutePath: string | null;
  previewUrl: string | null;
}

// The followed job as 生成任务 reads it; its count falls back to the pictures
// asked for until the runtime reports its own.
export interface FollowedJob extends JobView {
  done: number;
  total: number;
  previews: GeneratedAsset[];
}

export type Section = "form" | "job" | "direct";

export interface GenerationState extends SectionState<Section> {
  job: FollowedJob | null;
  results: GeneratedAsset[];
}

export const generationStore = liveStore<GenerationState>({ job: null, results: [], busy: {}, notices: {} });
export const generationDraft = keptDraft<GenerationForm>({
  prompt: "", kind: "image", count: 1, aspectRatio: "1:1", quality: "medium", references: "", chosen: [],
});
const actions = sectionActions<Section, GenerationState>(generationStore);

const finished = ["completed", "failed", "cancelled", "dead_lettered"];

function payloadOf(form: GenerationForm): Record<string, unknown> {
  const references = [...form.chosen.map((file) => file.path),
    ...form.references.split("\n").map((line) => line.trim()).filter((line) => line !== "")];
  const payload: Record<string, unknown> = {
    prompt: form.prompt.trim(), count: form.count, aspectRatio: form.aspectRatio, title: form.prompt.trim().slice(0, 24),
  };
  if (form.kind === "image") payload.quality = form.quality;
  if (references.length > 0) {
    payload.referenceImages = references;
    payload.generationMode = "reference-guided";
  }
  return payload;
}

function assetsOf(value: unknown): GeneratedAsset[] {
  const list = (value as { assets?: unknown })?.assets;
  if (!Array.isArray(list)) return [];
  return list.map((item) => {
    const a = item as Record<string, unknown>;
    const text = (key: string) => (typeof a[key] === "string" ? (a[key] as string) : null);
    return { id: text("id") ?? "", title: text("title"), mimeType: text("mimeType"), absolutePath: text("absolutePath"),
             previewUrl: text("previewUrl") };
  });
}

function followedOf(value: unknown, asked: number): FollowedJob | null {
  const view = readJobView(value);
  if (!view) return null;
  const media = view.artifacts.filter((a) => a.kind === "media");
  return {
    ...view, done: view.progress?.done ?? media.length, total: view.progress?.total ?? view.requested ?? asked,
    previews: media.map((a) => ({
      id: a.artifactId, title: null, mimeType: a.mimeType || null, absolutePath: a.absolutePath || null,
      previewUrl: a.previewUrl || null,
    })),
  };
}

let following: number | null = null;

// A refusal shown with its Chinese lead before the back end's own text.
const withLead = <R>(section: Section, action: string, lead: string, work: () => Promise<R>) =>
  attemptWithLead(actions, section, action, lead, work);

async function follow(jobId: string, asked: number): Promise<void> {
  try {
    const job = followedOf(await callChannel("generation:get-job", { jobId }), asked);
    if (!job) throw "任务不存在";
    actions.change(() => ({ job }));
    if (finished.includes(job.status)) return;
  } catch (error) {
    actions.notify("job", errorText(error), true);
    return;
  }
  following = window.setTimeout(() => void follow(jobId, asked), 700);
}

export async function submitJob(form: GenerationForm): Promise<void> {
  if (form.prompt.trim() === "") return actions.notify("form", "无法生成：请先写下要生成的内容", true);
  if (following !== null) window.clearTimeout(following);
  // A new run shows its own results alone.
  actions.change(() => ({ job: null, results: [] }));
  actions.clearNotice("job");
  actions.clearNotice("direct");
  await withLead("form", "submit", "无法生成：", async () => {
    const channel = form.kind === "image" ? "generation:submit-image" : "generation:submit-video";
    const accepted = (await callChannel(channel, payloadOf(form))) as { jobId?: unknown };
    if (typeof accepted.jobId !== "string") throw "任务没有返回编号";
    const jobId = accepted.jobId;
    void follow(jobId, form.count);
  });
}

// Reference pictures chosen from anywhere, kept in the workspace's reference
// folder (those kept before a refusal included).
// Each joins the form's chosen pictures, even when the view was left meanwhile.
export async function keepChosenReferences(files: File[]): Promise<void> {
  const kept: KeptFile[] = [];
  await withLead("form", "references", "无法使用所选参考图：", async () => {
    for (const file of files) kept.push(await keepChosenFile(file, "reference-image"));
  });
  if (kept.length > 0) generationDraft.store.update((form) => ({ ...form, chosen: [...form.chosen, ...kept] }));
}

export function dropChosenReference(path: string): void {
  generationDraft.store.update((form) => ({ ...form, chosen: form.chosen.filter((file) => file.path !== path) }));
}

export async function cancelFollowedJob(): Promise<void> {
  const job = generationStore.get().job;
  if (!job) return;
  await withLead("job", "cancel", "无法取消：", async () => {
    await callChannel("generation:cancel-job", { jobId: job.jobId });
    void follow(job.jobId, job.total);
  });
}

export async function generateNow(form: GenerationForm): Promise<void> {
  if (form.prompt.trim() === "") return actions.notify("direct", "无法生成：请先写下要生成的内容", true);
  // A new run shows its own results alone; a job still running stays for
  // its 取消.
  actions.change((state) => ({ results: [], job: state.job && finished.includes(state.job.status) ? null : state.job }));
  actions.clearNotice("direct");
  await withLead("direct", "direct", "无法生成：", async () => {
    const channel = form.kind === "image" ? "image-gen:generate" : "video-gen:generate";
    const answer = await callChannel(channel, { ...payloadOf(form), runtimeBypass: true });
    actions.change(() => ({ results: assetsOf(answer) }));
  });
}
