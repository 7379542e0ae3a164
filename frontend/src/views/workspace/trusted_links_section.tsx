// The "受信任的链接" section of the settings: each link of the person's own
// at an app folder that the app follows, where it leads, whether it is
// followed now (or why not), and 取消信任.
import "./folder_link.css";
import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { callChannel, errorText, members, textOf } from "../channel_call";
import { storedTimeText } from "../time_text";

interface TrustedLink {
  root: string;
  name: string;
  path: string;
  target: string;
  trustedAt: string;
  holds: boolean | null;
  reason: string;
}

function readLinks(value: unknown): TrustedLink[] {
  const list = members(value).links;
  if (!Array.isArray(list)) return [];
  return list.map((item) => {
    const l = members(item);
    return {
      root: textOf(l.root), name: textOf(l.name), path: textOf(l.path), target: textOf(l.target),
      trustedAt: textOf(l.trustedAt), holds: typeof l.holds === "boolean" ? l.holds : null, reason: textOf(l.reason),
    };
  });
}

function LinkState({ link }: { link: TrustedLink }) {
  if (link.holds === true) return <span class="trusted-link-state holds">正在跟随</span>;
  if (link.holds === false) return <span class="trusted-link-state refused">{link.reason || "已不再跟随"}</span>;
  return <span class="muted">属于另一个空间</span>;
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
                  <strong>{link.path}</strong>
                  <span>指向 <code>{link.target}</code></span>
                  {link.trustedAt !== "" && <span class="muted">信任于 {storedTimeText(link.trustedAt)}</span>}
                  <LinkState link={link} />
                </div>
                <button type="button" disabled={busy} onClick={() => void untrust(link)}>取消信任</button>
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
