// Whether the tools that read videos and PDFs can run: they run confined by
// bubblewrap, and without a working one a video gets no still and a PDF no
// text. Read once ("content_tools_status") by the first view that asks; a
// view that would show such a file without it says so once, in
// `contentToolsMissingText`.
import { callCommand, members, textOf } from "./channel_call";
import { liveStore } from "./live_store";

export interface ContentTools {
  // null until the first answer.
  available: boolean | null;
  reason: string;
}

export const contentToolsStore = liveStore<ContentTools>({ available: null, reason: "" });

let asked = false;

export function readContentTools(): void {
  if (asked) return;
  asked = true;
  void callCommand("content_tools_status").then((answer) => {
    const body = members(answer);
    contentToolsStore.update(() => ({ available: body.available !== false, reason: textOf(body.reason) }));
  }, () => {
    asked = false;
  });
}

// What cannot be done without bubblewrap ("视频无法生成预览图"), and what to install.
export function contentToolsMissingText(what: string): string {
  return `没有可用的 bubblewrap，${what}。请安装 bubblewrap 软件包（例如 sudo apt install bubblewrap）。`;
}
