// Where one of the app's folders in the workspace is a link and a view was
// refused for it: where the link leads and, for a link the person may keep,
// 信任这个链接. Only an app folder directly beneath the space is offered,
// only when it is a link; a link the app may not follow says why.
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
}

function readDescribed(value: unknown): Described | null {
  const d = members(value);
  if (d.isLink !== true) return null;
  return {
    path: textOf(d.path), target: textOf(d.target), trusted: d.trusted === true, trustable: d.trustable === true,
    reason: textOf(d.reason),
  };
}

// The refusals a link at an app folder answers: one the app never followed,
// and a trusted one that changed since.
export function isFolderLinkRefusal(text: string): boolean {
  return text.includes("是一个链接") || text.includes("不是你信任的那一个") || text.includes("已不是你信任时的那一个");
}

// In place of the view's own notice of the refusal (`children`, shown while
// the link is being looked at and where the folder is no link after all).
export function FolderLinkOffer({ folder, refusal, onTrusted, children }: {
  folder: string; refusal: string; onTrusted: () => void; children?: ComponentChildren;
}) {
  const [described, setDescribed] = useState<Described | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState("");
  const relevant = isFolderLinkRefusal(refusal);
  useEffect(() => {
    setDescribed(null);
    setFailure("");
    if (!relevant) return;
    let live = true;
    callChannel("workspace:describe-folder-link", { name: folder }).then(
      (answer) => { if (live) setDescribed(readDescribed(answer)); },
      () => { if (live) setDescribed(null); },
    );
    return () => { live = false; };
  }, [folder, refusal, relevant]);
  if (!relevant || !described) return <>{children}</>;
  const trust = async () => {
    setBusy(true);
    setFailure("");
    try {
      await callChannel("workspace:trust-link", { name: folder });
      onTrusted();
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div class="folder-link-offer" role="group" aria-label="文件夹链接">
      <p>
        「{described.path}」是一个链接，指向<code>{described.target || "（无法读取）"}</code>。
      </p>
      {described.trusted && <p class="folder-link-reason">{refusal}</p>}
      {described.trustable ? (
        <>
          <p class="muted">应用不经过链接读写文件。如果这个链接是你自己建的，可以让应用跟随它；链接或它指向的文件夹一旦被换掉，应用会再次拒绝它。</p>
          <button type="button" disabled={busy} onClick={() => void trust()}>信任这个链接</button>
        </>
      ) : described.reason !== "" && <p class="folder-link-reason">{described.reason}</p>}
      {failure !== "" && <p class="folder-link-reason">{failure}</p>}
    </div>
  );
}
