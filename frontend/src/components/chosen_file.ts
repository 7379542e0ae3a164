// A file chosen with a form's file chooser (FilePick), kept in the workspace
// folder the form reads from: the back end writes its bytes there under a
// name of its own, never over another file, and answers where it is.
import { callChannel, members, textOf } from "../views/channel_call";
import { readAsDataUrl } from "./asset_url";

export type ChosenFilePurpose = "reference-image" | "voice-sample";

export interface KeptFile {
  path: string;
  fileName: string;
}

export async function keepChosenFile(file: File, purpose: ChosenFilePurpose): Promise<KeptFile> {
  const dataUrl = await readAsDataUrl(file);
  const dataBase64 = dataUrl.slice(dataUrl.indexOf(",") + 1);
  const answer = members(await callChannel("file:keep-chosen", { purpose, fileName: file.name, dataBase64 }));
  if (typeof answer.path !== "string") throw "没有返回文件路径";
  return { path: answer.path, fileName: textOf(answer.fileName) || file.name };
}
