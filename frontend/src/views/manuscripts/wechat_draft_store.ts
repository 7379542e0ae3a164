// Publishing the open manuscript to the current WeChat official account as
// a draft: the record kept in the workspace and whether WeChat took it.
import { members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";

export interface WechatDraftResult { path: string; remote: boolean; mediaId: string }

export interface WechatDraftState {
  result: WechatDraftResult | null;
  notices: Partial<Record<"wechatDraft", Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export const wechatDraftStore = liveStore<WechatDraftState>({ result: null, notices: {}, busy: {} });

const { change, run } = sectionActions<"wechatDraft", WechatDraftState>(wechatDraftStore);

export async function publishWechatDraft(title: string, content: string, cover: string, sourcePath: string): Promise<void> {
  const payload: Record<string, string> = { title, content, sourcePath };
  if (cover.trim() !== "") payload.cover = cover.trim();
  const answer = members(await run("wechatDraft", "publish", "wechat-official:create-draft", payload));
  if (answer.success !== true) return;
  change(() => ({ result: { path: textOf(answer.path), remote: answer.remote === true, mediaId: textOf(answer.mediaId) } }));
}

export function forgetWechatDraft(): void {
  change(() => ({ result: null, notices: {} }));
}
