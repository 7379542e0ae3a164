// A voice sample recorded from the microphone for a clone: whether a
// microphone is there, the recording running in the back end, the clip it
// gave (played back in the page before it is kept) and the clip kept as a
// WAV file of the workspace's voice sample folder.
import { callChannel, errorText } from "../channel_call";
import { liveStore } from "../live_store";

export type RecordingPhase = "idle" | "starting" | "recording" | "stopping" | "recorded" | "saving";

export interface RecordedClip {
  audioBase64: string;
  fileName: string;
  durationMs: number;
  url: string;
}

export interface SampleRecordingState {
  // null while the microphone has not been asked about yet.
  microphone: { available: boolean; message: string | null } | null;
  phase: RecordingPhase;
  startedAt: number;
  clip: RecordedClip | null;
  notice: { text: string; error: boolean } | null;
}

export const sampleRecordingStore = liveStore<SampleRecordingState>({
  microphone: null, phase: "idle", startedAt: 0, clip: null, notice: null,
});

function change(edit: (state: SampleRecordingState) => Partial<SampleRecordingState>): void {
  sampleRecordingStore.update((state) => ({ ...state, ...edit(state) }));
}

function fail(text: string, phase: RecordingPhase): void {
  change(() => ({ phase, notice: { text, error: true } }));
}

function dropClip(): void {
  const clip = sampleRecordingStore.get().clip;
  if (clip) URL.revokeObjectURL(clip.url);
  change(() => ({ clip: null }));
}

function clipUrl(audioBase64: string): string {
  const binary = atob(audioBase64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return URL.createObjectURL(new Blob([bytes], { type: "audio/wav" }));
}

export async function checkMicrophone(): Promise<void> {
  try {
    const answer = (await callChannel("audio:get-capture-capability", {})) as Record<string, unknown>;
    const available = answer.available === true || answer.activeRecording === true;
    const message = typeof answer.message === "string" && answer.message !== "" ? answer.message : null;
    change(() => ({ microphone: { available, message: available ? null : message ?? "未检测到可用麦克风设备" } }));
  } catch (error) {
    change(() => ({ microphone: { available: false, message: "无法检查麦克风：" + errorText(error) } }));
  }
}

export async function startSampleRecording(): Promise<void> {
  const state = sampleRecordingStore.get();
  if (state.phase !== "idle" && state.phase !== "recorded") return;
  dropClip();
  change(() => ({ phase: "starting", notice: null }));
  try {
    await callChannel("audio:start-recording", {});
    change(() => ({ phase: "recording", startedAt: Date.now() }));
  } catch (error) {
    fail("无法开始录音：" + errorText(error), "idle");
    void checkMicrophone();
  }
}

export async function stopSampleRecording(): Promise<void> {
  if (sampleRecordingStore.get().phase !== "recording") return;
  change(() => ({ phase: "stopping" }));
  try {
    const answer = (await callChannel("audio:stop-recording", {})) as { clip?: Record<string, unknown> };
    const clip = answer.clip ?? {};
    if (typeof clip.audioBase64 !== "string" || clip.audioBase64 === "") throw "没有得到录音数据";
    const audioBase64 = clip.audioBase64;
    change(() => ({
      phase: "recorded",
      clip: {
        audioBase64, url: clipUrl(audioBase64),
        fileName: typeof clip.fileName === "string" ? clip.fileName : "",
        durationMs: typeof clip.durationMs === "number" ? clip.durationMs : 0,
      },
    }));
  } catch (error) {
    fail("录音失败：" + errorText(error), "idle");
  }
}

// Throws the recording away, also one still running (when the view closes).
export async function discardSampleRecording(): Promise<void> {
  const phase = sampleRecordingStore.get().phase;
  dropClip();
  change(() => ({ phase: "idle", notice: null }));
  if (phase === "recording" || phase === "starting") {
    try {
      await callChannel("audio:cancel-recording", {});
    } catch {
      // Nothing was recording any more.
    }
  }
}

// The notice of a recording kept, once another sample was chosen.
export function clearSampleRecordingNotice(): void {
  if (sampleRecordingStore.get().notice?.error === false) change(() => ({ notice: null }));
}

// Keeps the clip as a WAV file of the workspace and answers its path.
export async function keepSampleRecording(): Promise<string | null> {
  const state = sampleRecordingStore.get();
  if (state.phase !== "recorded" || !state.clip) return null;
  const clip = state.clip;
  change(() => ({ phase: "saving", notice: null }));
  try {
    const payload: Record<string, unknown> = { audioBase64: clip.audioBase64 };
    // The recording's file is named after the product the person knows, not
    // the program whose name the suggested one carries.
    if (clip.fileName !== "") payload.fileName = clip.fileName.replace(/^zarvo-audio-/, "ovanta-audio-");
    const answer = (await callChannel("voice:save-recording", payload)) as { path?: unknown; relativePath?: unknown };
    if (typeof answer.path !== "string") throw "没有返回文件路径";
    // The sample by the name its chip and the chooser show.
    const shown = answer.path.split("/").pop() || answer.path;
    dropClip();
    change(() => ({ phase: "idle", notice: { text: "录音已保存为样本：" + shown, error: false } }));
    return answer.path;
  } catch (error) {
    fail("无法保存录音：" + errorText(error), "recorded");
    return null;
  }
}
