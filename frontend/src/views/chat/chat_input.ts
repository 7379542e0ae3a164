// What the composer turns into attachments and draft text: files the page
// reads itself (dropped or pasted), files picked in the window's dialog, and
// a recording turned into text by the back end.
import { callChannel, members, textOf } from "../channel_call";

// Larger files are not read into the page: the dialog stages them instead.
export const inlineLimitBytes = 32 * 1024 * 1024;
export const tooLargeText = "文件超过 32 MB，请使用“添加附件”选择文件。";

export interface AttachmentChip {
  record: Record<string, unknown>;
  name: string;
  kind: string;
  // A data URL or the window's asset URL, never another address.
  thumbnail: string | null;
}

export function chipOf(record: unknown): AttachmentChip | null {
  const body = members(record);
  if (textOf(body.attachmentId) === "") return null;
  const candidate = textOf(body.thumbnailDataUrl) || textOf(body.thumbnailUrl);
  const thumbnail = candidate.startsWith("data:image/") || candidate.startsWith("zarvo-asset://asset/") ? candidate : null;
  return { record: body, name: textOf(body.name) || "attachment", kind: textOf(body.kind), thumbnail };
}

function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === "string" ? reader.result : "");
    reader.onerror = () => reject(reader.error ? reader.error.message : "无法读取文件");
    reader.readAsDataURL(file);
  });
}

// A file the page holds, sent inline; over the limit it is refused with the
// way to the dialog.
export async function inlineAttachment(file: File): Promise<AttachmentChip> {
  if (file.size > inlineLimitBytes) throw tooLargeText;
  const dataUrl = await readDataUrl(file);
  const payload = file.name ? { dataUrl, fileName: file.name } : { dataUrl };
  const chip = chipOf(members(await callChannel("chat:create-inline-attachment", payload)).attachment);
  if (!chip) throw "附件未能创建";
  // The chip names the file as the person knows it, not its stored copy.
  return file.name ? { ...chip, name: file.name } : chip;
}

// The dialog's choice, or null when it was closed without one.
export async function pickedAttachment(): Promise<AttachmentChip | null> {
  const answer = members(await callChannel("chat:pick-attachment"));
  if (answer.canceled === true) return null;
  const chip = chipOf(answer.attachment);
  if (!chip) throw "附件未能创建";
  return chip;
}

export function discardAttachments(chips: AttachmentChip[]): Promise<unknown> {
  return callChannel("chat:discard-attachments", { attachments: chips.map((chip) => chip.record) });
}

// One recording from the microphone: `stop` ends it and answers the text the
// back end recognised.
export interface Recording {
  stop(): Promise<string>;
  cancel(): void;
}

// Why the microphone could not be opened, in the person's words: the
// browser engine names the failure by the exception's name, and WebKit says
// "Invalid constraint" when there is no input device at all.
export function microphoneFailureText(error: unknown): string {
  const name = error instanceof DOMException || error instanceof Error ? error.name : "";
  const message = error instanceof Error || error instanceof DOMException ? error.message : String(error);
  if (["NotFoundError", "OverconstrainedError", "DevicesNotFoundError"].includes(name) || /constraint/i.test(message))
    return "没有找到麦克风，请连接麦克风后再试";
  if (["NotAllowedError", "PermissionDeniedError", "SecurityError"].includes(name)) return "没有获得使用麦克风的许可";
  if (["NotReadableError", "TrackStartError", "AbortError"].includes(name)) return "麦克风正被占用，或无法打开";
  return `无法打开麦克风：${message}`;
}

export async function startRecording(): Promise<Recording> {
  if (!navigator.mediaDevices?.getUserMedia || typeof MediaRecorder === "undefined") throw "当前窗口不支持录音";
  let stream: MediaStream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  } catch (error) {
    throw microphoneFailureText(error);
  }
  const recorder = new MediaRecorder(stream);
  const chunks: Blob[] = [];
  recorder.ondataavailable = (event) => { if (event.data.size > 0) chunks.push(event.data); };
  const ended = new Promise<void>((resolve) => { recorder.onstop = () => resolve(); });
  const release = () => stream.getTracks().forEach((track) => track.stop());
  recorder.start();
  return {
    async stop() {
      recorder.stop();
      await ended;
      release();
      const blob = new Blob(chunks, { type: recorder.mimeType || "audio/webm" });
      const audioBase64 = await readDataUrl(blob);
      const answer = members(await callChannel("chat:transcribe-audio", { audioBase64, mimeType: blob.type }));
      return textOf(answer.text);
    },
    cancel() {
      if (recorder.state !== "inactive") recorder.stop();
      release();
    },
  };
}
