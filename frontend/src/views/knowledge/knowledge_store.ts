// The notes as the knowledge view shows them: the notes imported in this
// run with their transcription state, and the import, transcription and
// deletion channels. It outlives the view, so "knowledge:note-updated" that
// arrives while another view is open is not lost.
import { listen } from "../../bridge";
import { callChannel, errorText, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export interface ImportedNote {
  id: string;
  title: string;
  kind: string;
  // "new", "updated" or "duplicate", and which check found the earlier copy.
  outcome: string;
  matchedBy: string;
  transcription: string;
  transcriptionError: string;
  deleted: boolean;
}

export interface ImportDraft {
  kind: string;
  title: string;
  text: string;
  link: string;
  author: string;
  tags: string;
  transcript: string;
}

// A notice per imported note, by its id.
export interface KnowledgeState extends SectionState<string> {
  imports: ImportedNote[];
  lastAnswer: { text: string; error: boolean } | null;
}

export const entryKinds = [
  { id: "text-note", label: "文本摘录" },
  { id: "webpage", label: "网页" },
  { id: "article", label: "文章" },
  { id: "xhs-note", label: "小红书笔记" },
  { id: "xhs-video", label: "小红书视频" },
  { id: "douyin-video", label: "抖音视频" },
  { id: "zhihu-answer", label: "知乎回答" },
  { id: "zhihu-article", label: "知乎文章" },
  { id: "wechat-article", label: "公众号文章" },
];

export const knowledgeStore = liveStore<KnowledgeState>({
  imports: [], lastAnswer: null, notices: {}, busy: {},
});

const { change, setBusy, notify, attempt } = sectionActions<string, KnowledgeState>(knowledgeStore);

function editNote(id: string, edit: (note: ImportedNote) => Partial<ImportedNote>): void {
  change((state) => ({ imports: state.imports.map((note) => (note.id === id ? { ...note, ...edit(note) } : note)) }));
}

function splitTags(text: string): string[] {
  return text.split(/[,，\s]+/).map((tag) => tag.trim()).filter((tag) => tag.length > 0);
}

function optional(text: string): string | undefined {
  return text.trim().length > 0 ? text : undefined;
}

export async function importEntry(draft: ImportDraft): Promise<void> {
  setBusy("import", true);
  change(() => ({ lastAnswer: null }));
  const link = optional(draft.link);
  const payload = {
    kind: draft.kind,
    content: {
      title: draft.title,
      text: optional(draft.text),
      author: optional(draft.author),
      transcript: optional(draft.transcript),
      tags: splitTags(draft.tags),
    },
    source: link ? { sourceUrl: link } : {},
    options: { allowUpdate: false },
  };
  try {
    const answer = members(await callChannel("knowledge:ingest-entry", payload));
    const id = textOf(answer.entryId);
    const duplicate = answer.duplicate === true;
    const updated = answer.updated === true;
    const outcome = duplicate ? (updated ? "updated" : "duplicate") : "new";
    const matchedBy = textOf(answer.duplicateBy);
    const outcomeText = outcome === "new" ? "已导入新笔记" : outcome === "updated" ? "已更新已有笔记" : "重复内容，未写入";
    change((state) => {
      const existing = state.imports.find((note) => note.id === id);
      const note: ImportedNote = {
        id, title: draft.title.trim() || existing?.title || id, kind: textOf(answer.kind) || draft.kind,
        outcome, matchedBy, transcription: existing?.transcription ?? "", transcriptionError: existing?.transcriptionError ?? "",
        deleted: false,
      };
      const others = state.imports.filter((entry) => entry.id !== id);
      return {
        imports: [note, ...others],
        lastAnswer: { text: matchedBy ? `${outcomeText}（匹配：${matchedBy}）` : outcomeText, error: false },
      };
    });
  } catch (error) {
    change(() => ({ lastAnswer: { text: errorText(error), error: true } }));
  } finally {
    setBusy("import", false);
  }
}

export async function transcribeNote(id: string): Promise<void> {
  setBusy(`transcribe:${id}`, true);
  editNote(id, () => ({ transcription: "processing", transcriptionError: "" }));
  try {
    await callChannel("knowledge:transcribe", id);
    editNote(id, () => ({ transcription: "completed" }));
  } catch (error) {
    editNote(id, () => ({ transcription: "failed", transcriptionError: errorText(error) }));
  } finally {
    setBusy(`transcribe:${id}`, false);
  }
}

export async function deleteNote(id: string): Promise<void> {
  await attempt(id, `delete:${id}`, async () => {
    await callChannel("knowledge:delete", id);
    editNote(id, () => ({ deleted: true }));
    notify(id, "已删除");
  });
}

let listening = false;

// Follows the back end's knowledge events from the first opening on.
export function followKnowledgeEvents(): void {
  if (listening) return;
  listening = true;
  listen("knowledge:note-updated", (payload) => {
    const body = members(payload);
    const id = textOf(body.noteId);
    const status = textOf(body.transcriptionStatus);
    if (!id || !status) return;
    editNote(id, () => ({ transcription: status, transcriptionError: textOf(body.transcriptionError) }));
  });
}
