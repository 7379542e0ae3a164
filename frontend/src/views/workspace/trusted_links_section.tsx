// The "受信任的链接" section of the settings: each link of the person's own
// at an app folder that the app follows, where it leads, whether it is
// followed now (or why not), 取消信任, and for one of the space in use that
// changed since, where it leads now with 信任这个链接 to trust it again.
import "./folder_link.css";
import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { callChannel, errorText, members, textOf } from "../channel_call";
import { FolderLinkOffer, isFolderLinkRefusal, shownFolderName } from "./folder_link_offer";
import { storedTimeText } from "../time_text";

interface TrustedLink {
  root: string;
  name: string;
  path: string;
  target: string;
  trustedAt: string;
  holds: boolean | null;
  reason: string;
  // For a link of no space in use: another space's, or one whose workspace folder moved.
  place: string;
  spaceName: string;
}

function readLinks(value: unknown): TrustedLink[] {
  const list = members(value).links;
  if (!Array.isArray(list)) return [];
  return list.map((item) => {
    const l = members(item);
    return {
      root: textOf(l.root), name: textOf(l.name), path: textOf(l.path), target: textOf(l.target),
      trustedAt: textOf(l.trustedAt), holds: typeof l.holds === "boolean" ? l.holds : null, reason: textOf(l.reason),
      place: textOf(l.place), spaceName: textOf(l.spaceName),
    };
  });
}

function LinkState({ link }: { link: TrustedLink }) {
  if (link.holds === true) return <span class="trusted-link-state holds">正在跟随</span>;
  if (link.holds === false) {
    // A changed link's refusal stands in the offer below it, once.
    const offered = isFolderLinkRefusal(link.reason);
    return <span class="trusted-link-state refused">{offered || !link.reason ? "已不再跟随" : shownFolderName(link.reason)}</span>;
  }
  if (link.place === "moved")
    return (
      <span class="trusted-link-state refused">
        这个链接所在的工作区文件夹已移动或不在原处，应用不再跟随它；在新的位置打开稿件、媒体库或知识库时可以重新信任
      </span>
    );
  return <span class="muted">属于另一个空间{link.spaceName ? `「${shownFolderName(link.spaceName)}」` : ""}</span>;
}

function TrustedLinks() {
  const [links, setLinks] = useState<TrustedLink[] | null>(null);
  const [failure, setFailure] = useState("");
  const [busy, setBusy] = useState(false);
  const load = () => callChannel("workspace:list-trusted-links").then(
    (answer) => { setLinks(readLinks(answer)); setFailure(""); },
    (error) => setFailure(errorText(error)),
  );
  useEffect(() => { void load(); }, []);
  const untrust = async (link: TrustedLink) => {
    setBusy(true);
    try {
      await callChannel("workspace:untrust-link", { root: link.root, name: link.name });
      await load();
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section class="probe trusted-links">
      <h3>受信任的链接</h3>
      <p class="muted">工作区里应用文件夹的位置上放着你自己建的链接时，应用只跟随你在这里信任的链接。</p>
      {failure !== "" && <p class="error">{failure}</p>}
      {links === null ? <p class="muted">正在读取…</p>
        : links.length === 0 ? <p class="muted">没有受信任的链接</p>
        : (
          <ul>
            {links.map((link) => (
              <li key={`${link.root}/${link.name}`}>
                <div class="trusted-link-text">
                  <strong>{shownFolderName(link.path)}</strong>
                  <span>指向 <code>{shownFolderName(link.target)}</code></span>
                  {link.trustedAt !== "" && <span class="muted">信任于 {storedTimeText(link.trustedAt)}</span>}
                  <LinkState link={link} />
                </div>
                <button type="button" disabled={busy} onClick={() => void untrust(link)}>取消信任</button>
                {link.holds === false && (
                  <div class="trusted-link-again">
                    <FolderLinkOffer folder={link.name} refusal={link.reason} onTrusted={() => void load()} />
                  </div>
                )}
              </li>
            ))}
          </ul>
        )}
    </section>
  );
}

// Mounted into `host` for the settings view's life; answers the unmount.
export function renderTrustedLinksSection(host: HTMLElement): () => void {
  render(<TrustedLinks />, host);
  return () => render(null, host);
}
