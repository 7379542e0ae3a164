// The composer's "#" picker: typing "#" (at the start or after a space) and
// a few letters lists the knowledge library's items whose titles match
// ("knowledge:list-page" over every kind), notes, videos and document
// sources alike; picking one makes it a reference of the next message, which
// the turn's prompt names to the model as the user's own pointer.
import { useEffect, useState } from "preact/hooks";
import { callChannel, errorText, members, textOf } from "../channel_call";
import { shownSourceName } from "../knowledge/source_names";
import { spacesStore } from "../spaces/space_store";
import "./knowledge_picker.css";

// What a message's "knowledgeReferences" carry of an item.
export interface KnowledgeRef {
  id: string;
  title: string;
  sourceKind: string;
  folderPath?: string;
  rootPath?: string;
  fileCount?: number;
}

const kindNames: Record<string, string> = {
  "redbook-note": "笔记", "youtube-video": "视频", "document-source": "文档源", "media-asset": "图片",
  "tracked-folder": "追踪文件夹", "obsidian-vault": "Obsidian Vault", "copied-file": "导入的文件",
};

// The kinds that hold files; a note or a video counts none.
const fileKinds = new Set(["document-source", "tracked-folder", "obsidian-vault", "copied-file"]);
const filesCounted = (kind: string) => fileKinds.has(kind);

export function knowledgeKindName(kind: string): string {
  return kindNames[kind] ?? kind;
}

// The "#…" the caret stands in: where its "#" is and the text typed after
// it; null when the caret is not in one (a "#" inside a word, such as a
// colour or a hash tag pasted mid-word, opens nothing).
export function hashQueryAt(draft: string, caret: number): { start: number; query: string } | null {
  const before = draft.slice(0, caret);
  const start = before.lastIndexOf("#");
  if (start < 0) return null;
  if (start > 0 && !/\s/.test(before[start - 1])) return null;
  const query = before.slice(start + 1);
  if (/\s/.test(query) || query.length > 40) return null;
  return { start, query };
}

// An item as the person knows it: a source registered under a space's id
// named with the space's name. The chip and the model are given that title.
function refFrom(value: unknown): KnowledgeRef | null {
  const body = members(value);
  const id = textOf(body.itemId);
  if (!id) return null;
  const title = shownSourceName(textOf(body.title) || id, spacesStore.get());
  const ref: KnowledgeRef = { id, title, sourceKind: textOf(body.kind) };
  if (textOf(body.folderPath)) ref.folderPath = textOf(body.folderPath);
  if (textOf(body.rootPath)) ref.rootPath = textOf(body.rootPath);
  if (typeof body.fileCount === "number") ref.fileCount = body.fileCount;
  return ref;
}

const shownChoices = 8;

export function KnowledgePicker({ query, onPick }: { query: string; onPick: (ref: KnowledgeRef) => void }) {
  const [choices, setChoices] = useState<KnowledgeRef[] | null>(null);
  const [error, setError] = useState("");
  useEffect(() => {
    let live = true;
    // A short pause, so a word typed quickly asks once.
    const timer = setTimeout(() => {
      const payload: Record<string, unknown> = { kind: "all", sort: "updated-desc" };
      if (query.trim() !== "") payload.query = query.trim();
      callChannel("knowledge:list-page", payload).then(
        (answer) => {
          if (!live) return;
          const items = Array.isArray(members(answer).items) ? (members(answer).items as unknown[]) : [];
          setChoices(items.map(refFrom).filter((ref): ref is KnowledgeRef => ref !== null).slice(0, shownChoices));
          setError("");
        },
        (failure) => { if (live) setError(errorText(failure)); },
      );
    }, 120);
    return () => { live = false; clearTimeout(timer); };
  }, [query]);
  return (
    <div class="knowledge-picker" role="listbox" aria-label="引用知识库">
      <div class="knowledge-picker-head muted">引用知识库{query ? `：${query}` : ""}</div>
      {error && <p class="error knowledge-picker-note">{error}</p>}
      {!error && choices === null && <p class="muted knowledge-picker-note">正在查找…</p>}
      {!error && choices?.length === 0 && (
        <p class="muted knowledge-picker-note">没有匹配的知识条目，可在“知识库”中添加文档源</p>
      )}
      {choices?.map((ref) => (
        <button key={ref.id} type="button" role="option" class="knowledge-picker-choice" title={ref.rootPath ?? ref.folderPath ?? ref.title}
                onMouseDown={(event) => event.preventDefault()} onClick={() => onPick(ref)}>
          <span class="knowledge-picker-title">{ref.title}</span>
          <span class="muted knowledge-picker-kind">
            {knowledgeKindName(ref.sourceKind)}{ref.fileCount !== undefined && filesCounted(ref.sourceKind) ? ` · ${ref.fileCount} 个文件` : ""}
          </span>
        </button>
      ))}
    </div>
  );
}
