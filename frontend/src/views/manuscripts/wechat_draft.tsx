// 发布到公众号草稿 in the editor: the title, the content (the editor's text),
// a cover (a path, an image address or a data URL) and the manuscript's
// path as its source; the answer names the record's path and whether
// WeChat took the draft.
import { useState } from "preact/hooks";
import { Field } from "../../components/field";
import { useLiveStore } from "../live_store";
import { forgetWechatDraft, publishWechatDraft, wechatDraftStore } from "./wechat_draft_store";

function titleOf(path: string, content: string): string {
  const heading = content.split("\n").find((line) => line.startsWith("# "));
  if (heading) return heading.slice(2).trim();
  const name = path.split("/").pop() ?? "";
  return name.replace(/\.md$/, "");
}

export function WechatDraftForm({ path, content }: { path: string; content: string }) {
  const state = useLiveStore(wechatDraftStore);
  const [open, setOpen] = useState(false);
  const [title, setTitle] = useState(() => titleOf(path, content));
  const [cover, setCover] = useState("");
  const notice = state.notices.wechatDraft;
  if (!open)
    return (
      <div class="manuscript-wechat-draft">
        <button type="button" onClick={() => { forgetWechatDraft(); setTitle(titleOf(path, content)); setOpen(true); }}>发布到公众号草稿</button>
      </div>
    );
  return (
    <form class="manuscript-wechat-draft" onSubmit={(event) => { event.preventDefault(); void publishWechatDraft(title, content, cover, path); }}>
      <Field label="标题"><input type="text" aria-label="草稿标题" value={title} onInput={(e) => setTitle(e.currentTarget.value)} /></Field>
      <Field label="封面（可选）">
        <input type="text" aria-label="封面" value={cover} placeholder="图片路径或网址" onInput={(e) => setCover(e.currentTarget.value)} />
      </Field>
      <p class="muted">内容为编辑器中的文本（{content.length} 字），来源：{path}</p>
      <div class="manuscript-wechat-actions">
        <button type="submit" disabled={state.busy.publish === true}>发布</button>
        <button type="button" onClick={() => setOpen(false)}>收起</button>
      </div>
      {state.result && (
        <p class="manuscript-wechat-result" data-remote={state.result.remote ? "true" : "false"}>
          {state.result.remote ? "已发送到公众号草稿箱" : "公众号未接收，仅保存在本地"}：<code>{state.result.path}</code>
        </p>
      )}
      {notice && <p class={`manuscripts-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>}
    </form>
  );
}
