// A recording, a spoken voice or a video the window shows from its asset
// address. The window's media player (WebKitGTK's GStreamer) plays only
// addresses it can load itself (http, https, blob), never an address of the
// app's own scheme: the player is handed the file's bytes as a blob, read
// from the asset address piece by piece (each piece a range the scheme
// answers), so what plays is what that address serves, seekable and with
// its length known. Any other address (a blob, a recording in memory) is
// handed to the player as it is. While the bytes are read, and from a press
// on play until its time moves (its "playing" event comes before the sound
// does), the player says 正在载入;
// bytes it cannot decode are told from a file left unread, and a video
// this machine has no decoder for names the component missing.
import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { missingDecoderWords, undecodableWords } from "./media_decoder_words";
import "./asset_player.css";

const assetPrefix = "zarvo-asset://asset/";
// The most the window holds of one file to play it.
const mostPlayedBytes = 512 * 1024 * 1024;

type Loaded = { url: string | null; blob: Blob | null; failure: string | null };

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

const unreadable = "无法读取这个文件，不能播放";

function failureWords(error: unknown): string {
  if (error instanceof Error && error.message === "too large") return "文件超过 512 MB，不能在窗口中播放";
  return unreadable;
}

// The element's own failure: bytes it could not decode (or a format it does
// not take) are not a file left unread; a video's may be a component this
// machine lacks.
async function playerFailureWords(element: HTMLMediaElement, kind: "audio" | "video", blob: Blob | null): Promise<string> {
  const code = element.error?.code;
  if (code !== MediaError.MEDIA_ERR_DECODE && code !== MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED) return unreadable;
  return kind === "video" ? missingDecoderWords(element, blob) : undecodableWords;
}

export function AssetPlayer({ kind, src, className }: { kind: "audio" | "video"; src: string; className?: string }): JSX.Element {
  const fromAsset = src.startsWith(assetPrefix);
  const [loaded, setLoaded] = useState<Loaded>({ url: fromAsset ? null : src, blob: null, failure: null });
  // The element's own state: whether it waits for its first data or, asked
  // to play, for the moment it plays; and what made it fail.
  const [waiting, setWaiting] = useState(true);
  // The time the player stood at when asked to play; none once it moved.
  const [startedAt, setStartedAt] = useState<number | null>(null);
  const [playFailure, setPlayFailure] = useState<string | null>(null);
  useEffect(() => {
    setWaiting(true);
    setStartedAt(null);
    setPlayFailure(null);
    if (!src.startsWith(assetPrefix)) {
      setLoaded({ url: src, blob: null, failure: null });
      return;
    }
    setLoaded({ url: null, blob: null, failure: null });
    const stop = new AbortController();
    let url: string | null = null;
    assetBlob(src, stop.signal).then(
      (blob) => {
        if (stop.signal.aborted) return;
        url = URL.createObjectURL(blob);
        setLoaded({ url, blob, failure: null });
      },
      (error) => { if (!stop.signal.aborted) setLoaded({ url: null, blob: null, failure: failureWords(error) }); },
    );
    return () => {
      stop.abort();
      if (url) URL.revokeObjectURL(url);
    };
  }, [src]);
  const failure = loaded.failure ?? playFailure;
  const state = failure ? "failed" : loaded.url ? "ready" : "loading";
  const loading = !failure && (!loaded.url || waiting);
  const blob = loaded.blob;
  const onError = (event: Event) => {
    const element = event.currentTarget as HTMLMediaElement;
    // An element without its address yet (or one just taken away) has
    // nothing to say.
    const failed = element.getAttribute("src");
    if (!failed) return;
    setWaiting(false);
    setStartedAt(null);
    void playerFailureWords(element, kind, blob).then((words) => {
      // Still the address that failed, not one handed over since.
      if (element.error && element.getAttribute("src") === failed) setPlayFailure(words);
    });
  };
  // Asked to play, the player waits until its time moves past where it
  // stood at the press (or after a stall): its "playing" comes as soon as it
  // holds the bytes, while the sound may not start for a long while yet.
  const playerOf = (event: Event) => event.currentTarget as HTMLMediaElement;
  const waitFrom = (event: Event) => {
    setWaiting(true);
    setStartedAt(playerOf(event).currentTime);
  };
  const onTimeUpdate = (event: Event) => {
    const at = playerOf(event).currentTime;
    if (startedAt !== null && at !== startedAt && !playerOf(event).paused) {
      setStartedAt(null);
      setWaiting(false);
    }
  };
  const stopped = () => {
    setStartedAt(null);
    setWaiting(false);
  };
  const shared = {
    class: className ? `asset-player ${className}` : "asset-player", controls: true, preload: "metadata" as const,
    src: loaded.url ?? undefined, "data-asset": fromAsset ? src : undefined, "data-state": state,
    onLoadedMetadata: (event: Event) => { if (playerOf(event).paused) setWaiting(false); },
    onPlay: waitFrom, onWaiting: waitFrom, onTimeUpdate, onPause: stopped, onEnded: stopped,
    onError,
  };
  return (
    <>
      {kind === "audio" ? <audio {...shared} /> : <video {...shared} />}
      {loading && <span class="muted asset-player-loading" role="status">正在载入</span>}
      {failure && <span class="error asset-player-failure">{failure}</span>}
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
