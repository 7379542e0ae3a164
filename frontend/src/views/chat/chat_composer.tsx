// The chat composer: the draft, its attachments (picked, dropped or pasted,
// each a chip that can be taken off again), the knowledge items named with
// "#" (chips too), the microphone and the buttons.
import { useEffect, useRef, useState } from "preact/hooks";
import { MicIcon } from "../../components/icons";
import { callChannel, errorText, members } from "../channel_call";
import type { ChatSession } from "./chat_session";
import {
  discardAttachments, inlineAttachment, pickedAttachment, startRecording, type AttachmentChip, type Recording,
} from "./chat_input";
import { cancelChatGeneration, sendChatMessage, sendRoutedQuery } from "./chat_store";
import { hashQueryAt, knowledgeKindName, KnowledgePicker, type KnowledgeRef } from "./knowledge_picker";

const kindNames: Record<string, string> = {
  image: "图片", audio: "音频", video: "视频", text: "文本", document: "文档", binary: "文件",
};

function Chip({ chip, onRemove }: { chip: AttachmentChip; onRemove: () => void }) {
  return (
    <span class="chat-chip" title={chip.name}>
      {chip.thumbnail && <img class="chat-chip-thumb" src={chip.thumbnail} alt="" />}
      <span class="chat-chip-name">{chip.name}</span>
      <span class="chat-chip-kind muted">{kindNames[chip.kind] ?? chip.kind}</span>
      <button type="button" class="chat-chip-remove" aria-label={`移除 ${chip.name}`} onClick={onRemove}>×</button>
    </span>
  );
}

function KnowledgeChip({ knowledge, onRemove }: { knowledge: KnowledgeRef; onRemove: () => void }) {
  return (
    <span class="chat-chip chat-chip-knowledge" title={knowledge.rootPath ?? knowledge.folderPath ?? knowledge.title}>
      <span class="chat-chip-name">{knowledge.title}</span>
      <span class="chat-chip-kind muted">{knowledgeKindName(knowledge.sourceKind)}</span>
      <button type="button" class="chat-chip-remove" aria-label={`移除 ${knowledge.title}`} onClick={onRemove}>×</button>
    </span>
  );
}

export function Composer({ session }: { session: ChatSession | null }) {
  const [draft, setDraft] = useState("");
  const [chips, setChips] = useState<AttachmentChip[]>([]);
  const [knowledge, setKnowledge] = useState<KnowledgeRef[]>([]);
  // The "#…" being typed, while the picker is open.
  const [hash, setHash] = useState<{ start: number; query: string } | null>(null);
  const textRef = useRef<HTMLTextAreaElement | null>(null);
  const [busy, setBusy] = useState(0);
  const [notice, setNotice] = useState<string | null>(null);
  const [recording, setRecording] = useState<Recording | null>(null);
  const [transcribing, setTranscribing] = useState(false);
  // 路由执行: the message goes as a routed runtime query in this session.
  const [routed, setRouted] = useState(false);
  // 真实子代理: the routed query's team runs as child agents.
  // It starts as Settings' experimental.realSubagentsEnabled says, so the
  // switch the window sends never silently overrides the user's setting.
  const [realSubagents, setRealSubagents] = useState(false);
  useEffect(() => {
    let live = true;
    callChannel("db:get-settings").then(
      (settings) => {
        if (live && members(members(settings).experimental).realSubagentsEnabled === true) setRealSubagents(true);
      },
      () => {},
    );
    return () => { live = false; };
  }, []);
  const running = session?.running ?? false;
  const recordingRef = useRef<Recording | null>(null);
  recordingRef.current = recording;
  useEffect(() => () => recordingRef.current?.cancel(), []);

  const attach = async (make: () => Promise<AttachmentChip | null>) => {
    setNotice(null);
    setBusy((count) => count + 1);
    try {
      const chip = await make();
      if (chip) setChips((before) => [...before, chip]);
    } catch (error) {
      setNotice(errorText(error));
    } finally {
      setBusy((count) => count - 1);
    }
  };
  const attachFiles = (files: File[]) => { for (const file of files) attach(() => inlineAttachment(file)); };
  const remove = (chip: AttachmentChip) => {
    setChips((before) => before.filter((other) => other !== chip));
    discardAttachments([chip]).catch((error) => setNotice(errorText(error)));
  };
  const pickKnowledge = (ref: KnowledgeRef) => {
    if (hash) {
      const caret = hash.start + 1 + hash.query.length;
      setDraft((before) => before.slice(0, hash.start) + before.slice(caret));
    }
    setHash(null);
    setKnowledge((before) => (before.some((other) => other.id === ref.id) ? before : [...before, ref]));
    textRef.current?.focus();
  };
  const send = () => {
    const message = draft.trim();
    if ((message === "" && chips.length === 0) || running || busy > 0) return;
    if (routed && (message === "" || chips.length > 0 || knowledge.length > 0)) {
      setNotice(knowledge.length > 0 ? "路由执行只发送文字，请先移除引用的知识条目" : "路由执行只发送文字，请先移除附件");
      return;
    }
    setDraft("");
    setChips([]);
    setKnowledge([]);
    setHash(null);
    setNotice(null);
    if (routed) sendRoutedQuery(message, realSubagents);
    else sendChatMessage(message, chips.map((chip) => chip.record), chips.map((chip) => chip.name), knowledge);
  };
  const toggleRecording = async () => {
    setNotice(null);
    if (recording) {
      setRecording(null);
      setTranscribing(true);
      try {
        const text = await recording.stop();
        if (text) setDraft((before) => (before.trim() === "" ? text : `${before.trimEnd()} ${text}`));
      } catch (error) {
        setNotice(errorText(error));
      } finally {
        setTranscribing(false);
      }
      return;
    }
    try {
      setRecording(await startRecording());
    } catch (error) {
      setNotice(errorText(error));
    }
  };

  return (
    <form class="chat-composer"
          onSubmit={(event) => { event.preventDefault(); send(); }}
          onDragOver={(event) => event.preventDefault()}
          onDrop={(event) => {
            event.preventDefault();
            attachFiles(Array.from(event.dataTransfer?.files ?? []));
          }}>
      {(chips.length > 0 || knowledge.length > 0) && (
        <div class="chat-chips">
          {knowledge.map((ref) => (
            <KnowledgeChip key={`k:${ref.id}`} knowledge={ref}
                           onRemove={() => setKnowledge((before) => before.filter((other) => other.id !== ref.id))} />
          ))}
          {chips.map((chip) => <Chip key={String(chip.record.attachmentId)} chip={chip} onRemove={() => remove(chip)} />)}
        </div>
      )}
      {hash && <KnowledgePicker query={hash.query} onPick={pickKnowledge} />}
      {notice && <p class="error chat-composer-notice">{notice}</p>}
      <div class="chat-composer-row">
        <textarea ref={textRef} value={draft} placeholder="输入消息，Enter 发送，Shift+Enter 换行，# 引用知识库" rows={3}
                  aria-label="消息"
                  onInput={(event) => {
                    const field = event.currentTarget;
                    setDraft(field.value);
                    setHash(hashQueryAt(field.value, field.selectionStart ?? field.value.length));
                  }}
                  onBlur={() => setHash(null)}
                  onPaste={(event) => {
                    const images = Array.from(event.clipboardData?.files ?? []).filter((file) => file.type.startsWith("image/"));
                    if (images.length === 0) return;
                    event.preventDefault();
                    attachFiles(images);
                  }}
                  onKeyDown={(event) => {
                    if (event.key === "Escape" && hash) {
                      event.preventDefault();
                      setHash(null);
                      return;
                    }
                    // An input method still composing owns the Enter key.
                    if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
                      event.preventDefault();
                      send();
                    }
                  }} />
        <div class="chat-actions">
          <label class="chat-routed" title="经意图路由与团队协作后再回答">
            <input type="checkbox" aria-label="路由执行" checked={routed}
                   onChange={(event) => setRouted(event.currentTarget.checked)} />
            路由执行
          </label>
          <label class="chat-routed" title="路由执行时由真实的子代理在各自的会话中完成团队分工">
            <input type="checkbox" aria-label="真实子代理" checked={realSubagents} disabled={!routed}
                   onChange={(event) => setRealSubagents(event.currentTarget.checked)} />
            真实子代理
          </label>
          <button type="button" class="chat-attach" onClick={() => attach(pickedAttachment)}>添加附件</button>
          <button type="button" class={`chat-mic${recording ? " recording" : ""}`} disabled={transcribing}
                  aria-label={recording ? "停止录音" : "语音输入"} title={recording ? "停止录音" : "语音输入"}
                  onClick={toggleRecording}>{transcribing ? "…" : <MicIcon />}</button>
          {running && session && (
            <button type="button" class="chat-stop" onClick={() => cancelChatGeneration(session.id)}>停止</button>
          )}
          <button type="submit" class="chat-send"
                  disabled={running || busy > 0 || (draft.trim() === "" && chips.length === 0)}>发送</button>
        </div>
      </div>
    </form>
  );
}

