// What an approval's notes about code from the workspace come to, in words a
// person can weigh: one statement (what will run, that the agent can change
// it, whether a change asks again), the needs of the command once each, and
// when to refuse. The notes themselves, with their paths and digests, stay
// for 详情.

// The heading of a command's approval, on its card and its docket alike.
export const commandApprovalTitle = "这条命令需要额外权限";

// The needs the runtime's policy names, each a plain phrase of its own.
const policyNeeds = ["需要网络访问", "将执行全局安装", "请求提升权限（sudo/doas）", "命令需要额外确认", "将访问敏感路径"];

export const isPolicyNeed = (line: string): boolean =>
  policyNeeds.includes(line) || line.startsWith("将写入工作区外路径");

// The note a turn started by another program on this computer carries: a
// warning said in the open.
export const isForeignTurnNote = (line: string): boolean => line.startsWith("这一轮对话由本机的其他程序");

const baseName = (path: string) => path.replace(/\/+$/, "").split("/").pop() || path;

// What the notes say runs, by its name: a script, a Python module, a
// program folder; null where they name none.
function whatRuns(notes: string[]): string | null {
  for (const note of notes) {
    const module = /（这里运行模块 ([^）]+)）/.exec(note);
    if (module) return `工作区里的 Python 模块 ${module[1]}`;
    const folder = /将运行沙箱可写目录 (\S+) 中的程序/.exec(note);
    if (folder) return `工作区里的程序 ${baseName(folder[1])}`;
    const script = /脚本 (\S+?)(?=（|；|及其|$)/.exec(note);
    if (script) {
      const beside = note.includes("及其所在目录中的模块") ? " 和它旁边的模块" : "";
      return `工作区里的脚本 ${baseName(script[1])}${beside}`;
    }
  }
  return null;
}

// True where a note says the app could not check all the code that runs.
export const codeUnchecked = (notes: string[]): boolean =>
  notes.some((n) => n.includes("无法核对") || n.includes("无法逐一核对") || n.includes("只能批准这一次"));

// The statement of a command's approval card. `onceOnly`: the card offers
// the grant for this once only.
export function commandCodeStatement(notes: string[], onceOnly: boolean): string | null {
  if (notes.length === 0) return null;
  const runs = whatRuns(notes);
  const unchecked = onceOnly || codeUnchecked(notes);
  if (!runs && unchecked)
    return "这条命令可能运行工作区里应用无法核对的代码。助手可以改动工作区里的文件，所以只能批准这一次。";
  const head = runs ? `这条命令将运行${runs}。` : "这条命令会运行工作区里的代码。";
  const tail = unchecked
    ? "助手可以改动工作区里的文件，应用无法核对它会运行的全部代码，所以只能批准这一次。"
    : "助手可以改动工作区里的文件；你批准的是它们现在的内容，一旦改动，会再次询问你。";
  return head + tail;
}

// The lines of a command's approval: the needs in the open, the warnings
// of a turn another program started, the notes on code for 详情.
export function approvalLines(summary: string[]): { needs: string[]; warnings: string[]; notes: string[] } {
  const lines = [...new Set(summary)];
  return {
    needs: lines.filter(isPolicyNeed),
    warnings: lines.filter(isForeignTurnNote),
    notes: lines.filter((p) => !isPolicyNeed(p) && !isForeignTurnNote(p)),
  };
}

export const commandRefuseHint = "如果这不是你让助手做的事，或你不清楚它要运行的代码做什么，请拒绝。";

// The statement of an MCP server's launch question about the code it runs
// from the workspace.
export function serverCodeStatement(notes: string[]): string | null {
  if (notes.length === 0) return null;
  const runs = whatRuns(notes);
  const head = runs ? `它将运行${runs}。` : "它会运行工作区里的代码。";
  const tail = codeUnchecked(notes)
    ? "助手可以改动工作区里的文件，应用无法核对其中的全部代码，它们改动后不会再次询问你。"
    : "助手可以改动工作区里的文件；你批准的是它们现在的内容，一旦改动，会再次询问你。";
  return head + tail;
}

export const serverRefuseHint = "如果你不认识这个服务器，或不清楚它要运行的代码做什么，请取消。";
