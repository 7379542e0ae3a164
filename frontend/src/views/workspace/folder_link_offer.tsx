// Where one of the app's folders in the workspace is a link and a view was
// refused for it: where the link leads and, for a link the person may keep,
// 信任这个链接. Only an app folder directly beneath the space is offered,
// only when it is a link; a link the app may not follow says why. The trust
// hands back what the describe named of the link and its folder, so only
// the link shown is trusted; one changed since is described again. Names
// are shown with control and direction characters spelled out.
import "./folder_link.css";
import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { callChannel, errorText, members, textOf } from "../channel_call";

interface Described {
  path: string;
  target: string;
  trusted: boolean;
  trustable: boolean;
  reason: string;
  identity: string;
}

function readDescribed(value: unknown): Described | null {
  const d = members(value);
  if (d.isLink !== true) return null;
  return {
    path: textOf(d.path), target: textOf(d.target), trusted: d.trusted === true, trustable: d.trustable === true,
    reason: textOf(d.reason), identity: textOf(d.identity),
  };
}

// A folder name as text that cannot pass for another: control characters
// and the marks that turn the direction of what follows are shown as their
// code (\u{202E}), the rest as it is.
export function shownFolderName(name: string): string {
  let out = "";
  for (const char of name) {
    const code = char.codePointAt(0) ?? 0;
    const hidden = code < 0x20 || (code >= 0x7f && code < 0xa0) || code === 0x061c || code === 0x200e ||
      code === 0x200f || (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
    out += hidden ? `\\u{${code.toString(16).toUpperCase().padStart(4, "0")}}` : char;
  }
  return out;
}

const describe = (folder: string) =>
  callChannel("workspace:describe-folder-link", { name: folder }).then(readDescribed, () => null);

// The refusals a link at an app folder answers: one the app never followed,
// and a trusted one that changed since.
export function isFolderLinkRefusal(text: string): boolean {
  return text.includes("是一个链接") || text.includes("不是你信任的那一个") || text.includes("已不是你信任时的那一个");
}

// In place of the view's own notice of the refusal (`children`, shown while
// the link is being looked at and where the folder is no link after all).
// With `watch`, the folder is looked at as the view opens, refused or not,
// and a link is told at once; a trusted link that holds is not told.
export function FolderLinkOffer({ folder, refusal, onTrusted, watch = false, children }: {
  folder: string; refusal: string; onTrusted: () => void; watch?: boolean; children?: ComponentChildren;
}) {
  const [described, setDescribed] = useState<Described | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState("");
  const relevant = watch || isFolderLinkRefusal(refusal);
  useEffect(() => {
    setDescribed(null);
    setFailure("");
    if (!relevant) return;
    let live = true;
    void describe(folder).then((answer) => { if (live) setDescribed(answer); });
    return () => { live = false; };
  }, [folder, refusal, relevant]);
  if (!relevant || !described || (described.trusted && described.reason === "")) return <>{children}</>;
  const trust = async () => {
    setBusy(true);
    setFailure("");
    try {
      await callChannel("workspace:trust-link", { name: folder, identity: described.identity });
      // Looked at again: a link trusted and holding is told no more.
      setDescribed(await describe(folder));
      onTrusted();
    } catch (error) {
      // Changed since it was shown: shown again as it is now, with why.
      setFailure(errorText(error));
      setDescribed(await describe(folder));
    } finally {
      setBusy(false);
    }
  };
  // The trusted link's refusal, or why this one cannot be trusted: once.
  const why = described.reason !== "" ? described.reason : described.trusted ? refusal : "";
  return (
    <div class="folder-link-offer" role="group" aria-label="文件夹链接">
      <p>
        「{shownFolderName(described.path)}」是一个链接，指向<code>{described.target ? shownFolderName(described.target) : "（无法读取）"}</code>。
      </p>
      {why !== "" && <p class="folder-link-reason">{shownFolderName(why)}</p>}
      {described.trustable && (
        <>
          <p class="muted">{described.trusted
            ? "确认现在指向的这个文件夹是你的，可以重新信任这个链接；应用会按现在的链接和文件夹记下它。"
            : "应用不经过链接读写文件。如果这个链接是你自己建的，可以让应用跟随它；链接或它指向的文件夹一旦被换掉，应用会再次拒绝它。"}</p>
          <button type="button" disabled={busy} onClick={() => void trust()}>信任这个链接</button>
        </>
      )}
      {failure !== "" && <p class="folder-link-reason">{shownFolderName(failure)}</p>}
    </div>
  );
}
