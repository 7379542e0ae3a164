// A recording, a spoken voice or a video the window shows from its asset
// address. The window's media player (WebKitGTK's GStreamer) plays only
// addresses it can load itself (http, https, blob), never an address of the
// app's own scheme: the player is handed the file's bytes as a blob, read
// from the asset address piece by piece (each piece a range the scheme
// answers), so what plays is what that address serves, seekable and with
// its length known. Any other address (a blob, a recording in memory) is
// handed to the player as it is.
import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import "./asset_player.css";

const assetPrefix = "zarvo-asset://asset/";
// The most the window holds of one file to play it.
const mostPlayedBytes = 512 * 1024 * 1024;

type Loaded = { url: string | null; failure: string | null };

// The file's bytes as a blob. It is given no type: the player finds the
// format in the bytes, and refuses a type it does not list (as "audio/wav").
async function assetBlob(src: string, signal: AbortSignal): Promise<Blob> {
  const pieces: Blob[] = [];
  let at = 0;
  for (;;) {
    const answer = await fetch(src, { headers: { Range: `bytes=${at}-` }, signal });
    // Asked past the end: all of it is here.
    if (answer.status === 416 && at > 0) break;
    if (!answer.ok) throw new Error(`status ${answer.status}`);
    const piece = await answer.blob();
    pieces.push(piece);
    at += piece.size;
    if (at > mostPlayedBytes) throw new Error("too large");
    // A whole answer, or nothing more to read.
    if (answer.status === 200 || piece.size === 0) break;
  }
  return new Blob(pieces);
}

function failureWords(error: unknown): string {
  if (error instanceof Error && error.message === "too large") return "文件超过 512 MB，不能在窗口中播放";
  return "无法读取这个文件，不能播放";
}

export function AssetPlayer({ kind, src, className }: { kind: "audio" | "video"; src: string; className?: string }): JSX.Element {
  const fromAsset = src.startsWith(assetPrefix);
  const [loaded, setLoaded] = useState<Loaded>({ url: fromAsset ? null : src, failure: null });
  useEffect(() => {
    if (!src.startsWith(assetPrefix)) {
      setLoaded({ url: src, failure: null });
      return;
    }
    setLoaded({ url: null, failure: null });
    const stop = new AbortController();
    let url: string | null = null;
    assetBlob(src, stop.signal).then(
      (blob) => {
        if (stop.signal.aborted) return;
        url = URL.createObjectURL(blob);
        setLoaded({ url, failure: null });
      },
      (error) => { if (!stop.signal.aborted) setLoaded({ url: null, failure: failureWords(error) }); },
    );
    return () => {
      stop.abort();
      if (url) URL.revokeObjectURL(url);
    };
  }, [src]);
  const state = loaded.failure ? "failed" : loaded.url ? "ready" : "loading";
  const shared = { class: className ? `asset-player ${className}` : "asset-player", controls: true, preload: "metadata" as const,
    src: loaded.url ?? undefined, "data-asset": fromAsset ? src : undefined, "data-state": state };
  return (
    <>
      {kind === "audio" ? <audio {...shared} /> : <video {...shared} />}
      {loaded.failure && <span class="error asset-player-failure">{loaded.failure}</span>}
    </>
  );
}

// The player's kind for a MIME type ("audio/wav", "video/webm"), or none.
export function playedKindOf(mimeType: string | null | undefined): "audio" | "video" | null {
  const type = (mimeType ?? "").toLowerCase();
  if (type.startsWith("audio/")) return "audio";
  if (type.startsWith("video/")) return "video";
  return null;
}
