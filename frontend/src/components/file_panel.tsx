// The file panel: what the back end tells of one file reference (a path, a
// virtual path or an asset URL) with its text or image, and the actions on
// the file: save a copy, download, copy the image, show it in its folder.
// File text is shown as text only; an image is shown only from the window's
// asset URL.
import { useEffect, useRef, useState } from "preact/hooks";
import { invokeChannel } from "../bridge";
import { AssetPlayer } from "./asset_player";
import { callChannel, errorText, members, textOf } from "../views/channel_call";
import "./file_panel.css";

interface Preview {
  title: string;
  kind: string;
  sizeBytes: number | null;
  absolutePath: string;
  isLocal: boolean;
  exists: boolean;
  isDirectory: boolean;
  previewText: string | null;
  imageUrl: string | null;
  // A recording or a video, played from the asset address.
  playedUrl: string | null;
}

type Loaded = { state: "loading" } | { state: "failed"; error: string } | { state: "ready"; preview: Preview };

const assetPrefix = "zarvo-asset://asset/";

function readPreview(answer: unknown): Preview {
  const body = members(answer);
  const kind = textOf(body.kind);
  const url = textOf(body.resolvedUrl);
  return {
    title: textOf(body.title),
    kind,
    sizeBytes: typeof body.sizeBytes === "number" ? body.sizeBytes : null,
    absolutePath: textOf(body.absolutePath),
    isLocal: body.isLocal === true,
    exists: body.exists === true,
    isDirectory: body.isDirectory === true,
    previewText: typeof body.previewText === "string" ? body.previewText : null,
    imageUrl: kind === "image" && url.startsWith(assetPrefix) ? url : null,
    playedUrl: (kind === "audio" || kind === "video") && url.startsWith(assetPrefix) ? url : null,
  };
}

function sizeText(bytes: number | null): string {
  if (bytes === null) return "";
  if (bytes < 1024) return `${bytes} B`;
  const units = ["KB", "MB", "GB", "TB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    ++unit;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

// One action's outcome as the panel tells it: a dialog the user closed is no
// failure and says so quietly.
interface Outcome { text: string; failed: boolean }

async function runAction(channel: string, payload: unknown, done: (answer: Record<string, unknown>) => string): Promise<Outcome> {
  let answer: Record<string, unknown>;
  try {
    answer = members(await invokeChannel(channel, payload));
  } catch (error) {
    return { text: errorText(error), failed: true };
  }
  if (answer.success === false && answer.canceled === true) return { text: "已取消", failed: false };
  if (answer.success === false) return { text: textOf(answer.error) || "操作未成功", failed: true };
  return { text: done(answer), failed: false };
}

function savedTo(answer: Record<string, unknown>): string {
  const path = textOf(answer.path);
  return path ? `已保存到 ${path}` : "已保存";
}

interface Action { label: string; run: (source: string) => Promise<Outcome>; shown: (preview: Preview) => boolean }

const isFile = (preview: Preview) => preview.isLocal && preview.exists && !preview.isDirectory;

const actions: Action[] = [
  { label: "另存为", shown: isFile, run: (source) => runAction("file:save-as", { source }, savedTo) },
  { label: "下载", shown: isFile, run: (source) => runAction("file:download-assets", { files: [{ source }] }, savedTo) },
  {
    label: "复制图片",
    shown: (preview) => isFile(preview) && preview.kind === "image",
    run: (source) => runAction("file:copy-image", { source }, () => "图片已复制"),
  },
  {
    label: "在文件夹中显示",
    shown: (preview) => preview.isLocal && preview.exists,
    run: (source) => runAction("file:show-in-folder", { source }, () => "已在文件夹中显示"),
  },
];

function Details({ preview }: { preview: Preview }) {
  const facts = [preview.kind, sizeText(preview.sizeBytes), preview.exists ? "" : "不存在"].filter((part) => part !== "");
  return (
    <div class="file-panel-head">
      <strong class="file-panel-title">{preview.title}</strong>
      <span class="muted file-panel-facts">{facts.join(" · ")}</span>
      {preview.absolutePath && <div class="muted file-panel-path">{preview.absolutePath}</div>}
    </div>
  );
}

export function FilePanel({ reference }: { reference: string }) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [busy, setBusy] = useState(false);
  // Answers that arrive after the panel closed or moved on are dropped.
  const current = useRef(reference);
  useEffect(() => {
    current.current = reference;
    setLoaded({ state: "loading" });
    setOutcome(null);
    callChannel("file:preview-resolve", { source: reference }).then(
      (answer) => { if (current.current === reference) setLoaded({ state: "ready", preview: readPreview(answer) }); },
      (error) => { if (current.current === reference) setLoaded({ state: "failed", error: errorText(error) }); },
    );
    return () => { current.current = ""; };
  }, [reference]);

  if (loaded.state === "loading") return <div class="file-panel muted">正在读取 {reference} …</div>;
  if (loaded.state === "failed")
    return (
      <div class="file-panel">
        <div class="muted file-panel-path">{reference}</div>
        <p class="error file-panel-error">{loaded.error}</p>
      </div>
    );
  const preview = loaded.preview;
  const press = async (action: Action) => {
    setBusy(true);
    setOutcome(null);
    const result = await action.run(reference);
    if (current.current !== reference) return;
    setBusy(false);
    setOutcome(result);
  };
  const shown = actions.filter((action) => action.shown(preview));
  return (
    <div class="file-panel">
      <Details preview={preview} />
      {preview.imageUrl && <img class="file-panel-image" src={preview.imageUrl} alt={preview.title} />}
      {preview.playedUrl && (
        <AssetPlayer kind={preview.kind === "audio" ? "audio" : "video"} className="file-panel-player" src={preview.playedUrl} />
      )}
      {preview.previewText !== null && <pre class="file-panel-text">{preview.previewText}</pre>}
      {shown.length > 0 && (
        <div class="file-panel-actions">
          {shown.map((action) => (
            <button key={action.label} type="button" disabled={busy} onClick={() => press(action)}>{action.label}</button>
          ))}
        </div>
      )}
      {outcome && <p class={outcome.failed ? "error file-panel-error" : "muted file-panel-outcome"}>{outcome.text}</p>}
    </div>
  );
}

// The file references of a view's item, each opened into its panel on demand
// so a long transcript does not read every file it names.
export function FileReferenceList({ references }: { references: string[] }) {
  const [open, setOpen] = useState<string | null>(null);
  if (references.length === 0) return null;
  return (
    <div class="file-references">
      <div class="file-reference-links">
        {references.map((reference) => (
          <button key={reference} type="button" class={reference === open ? "file-reference active" : "file-reference"}
                  title={reference} onClick={() => setOpen(reference === open ? null : reference)}>
            {reference}
          </button>
        ))}
      </div>
      {open !== null && <FilePanel key={open} reference={open} />}
    </div>
  );
}
