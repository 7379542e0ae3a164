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

// A path's last name; of a path the back end wrote in its $'…' form (it
// holds a character shown as its escape), the name in that form too.
const baseName = (path: string): string => {
  const quoted = /^\$'(.*)'$/.exec(path);
  const name = (quoted ? quoted[1] : path).replace(/\/+$/, "").split("/").pop() || path;
  return quoted && name.includes("\\") ? `$'${name}'` : name;
};

// What the notes say runs, by its name: a script, a Python module, a
// program folder; null where they name none.
function whatRuns(notes: string[]): string | null {
  for (const note of notes) {
    // A module lies in the workspace only where the note found one there;
    // else it is Python's own, looked for in the working folder first.
    const module = /（这里运行模块 ([^）]+)）/.exec(note);
    if (module) return note.includes("工作目录中已有同名的") ? `工作区里的 Python 模块 ${module[1]}` : ` Python 模块 ${module[1]}`;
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

// Programs that can start others, and how, as a person would be told.
const runsOthers: Record<string, string> = {
  tar: "tar 可以通过它的选项（如 --to-command、--use-compress-program）运行别的程序",
  sed: "sed 的脚本可以运行别的命令",
  awk: "awk 的脚本可以运行别的命令",
  find: "find 可以通过 -exec 运行别的程序",
  xargs: "xargs 会把读到的内容交给别的程序运行",
  make: "make 会运行 Makefile 里写的命令",
};

// A word the app does not know, as the notes name it ("程序 timeout",
// "curl 的选项 -K", "命令设置的环境变量 HOME"), in the person's words.
function unknownWord(what: string): string {
  const spaced = (text: string) => (/^[\x21-\x7e]/.test(text) ? ` ${text}` : text);
  const file = /^(?:沙箱可写目录中的程序|命令文本中运行的沙箱可写目录中的文件) (\S+)/.exec(what);
  if (file) return `它要运行的 ${baseName(file[1])} 在工作区里，助手可以改动它`;
  if (/环境变量/.test(what))
    return `应用不认识命令设置的${what.replace(/^.*环境变量/, "环境变量")}，它可能让程序加载别的代码`;
  if (what === "shell 命令文本中的写法") return "应用读不懂这段命令文本的全部写法，无法核对它会运行什么";
  const construct = /^shell 命令文本中的 (.+)$/.exec(what);
  if (construct) return `应用读不懂命令文本里的“${construct[1]}”，无法核对它之后会运行什么`;
  if (what === "多层嵌套的 shell") return "命令文本里套了太多层 shell，应用读不完它会运行什么";
  if (/从标准输入读取的/.test(what)) return "它会运行从标准输入读到的代码，应用无法核对";
  const missing = /^(\S+) 要运行的 (\S+)$/.exec(what);
  if (missing) return `应用找不到 ${missing[1]} 要运行的 ${baseName(missing[2])}，无法核对它`;
  const other = /^(\S+) 运行的代码$/.exec(what);
  if (other) return `应用无法核对 ${other[1]} 运行的代码`;
  const program = /^程序 (\S+)$/.exec(what);
  if (program && runsOthers[program[1]]) return `${runsOthers[program[1]]}，应用无法核对它会运行什么`;
  return `应用不认识这条命令里的${spaced(what)}，无法核对它会运行什么`;
}

// Why the grant is for this once only, in words, from the notes; null where
// they name no reason the app knows how to say.
function onceReason(notes: string[]): string | null {
  // A virtual environment's own program is said first: it says what to do.
  for (const note of notes) {
    const venv = /是沙箱可写目录中的虚拟环境 (\S+) 里的程序/.exec(note);
    if (venv)
      return `它要运行的程序在工作区的虚拟环境 ${baseName(venv[1])} 里，助手可以改动其中的程序和模块（把虚拟环境建在工作区之外，或用系统的 python3 运行脚本，就能为当前会话批准）`;
  }
  for (const note of notes) {
    const climb = /^路径 (.+?) 含有“\.\.”/.exec(note);
    if (climb) return `路径 ${climb[1]} 里有“..”，它实际通向哪里取决于途中的文件夹，批准之后可能改变`;
    const linked = /^(路径 .+?|工作目录 .+?) 经过沙箱可写目录中的链接 /.exec(note);
    if (linked) return `${linked[1]} 经过工作区里的链接，助手可以让它指向别处`;
    const unquoted = /^命令文本中的 (.+?) 没有加引号/.exec(note);
    if (unquoted)
      return `命令里的 ${unquoted[1]} 没有加引号，运行时 shell 会拆开它的值并按文件名匹配，实际运行的内容无法事先核对`;
    const writer = /^命令文本中的\s*(.+?)，会在后面的命令运行之前写入文件/.exec(note);
    if (writer) return `命令里的 ${writer[1]} 会在后面的命令运行前写入文件，后面的命令可能读到它写下的内容`;
    const localPackage = /^(\S+) 会运行本地软件包 (\S+) 里的安装代码/.exec(note);
    if (localPackage)
      return `${localPackage[1]} 会运行本地软件包 ${localPackage[2]} 里的安装代码（setup.py 或 pyproject.toml 指定的构建程序），它们在批准之后可能被改动，应用无法事先核对`;
    if (note.includes("应用为它准备的命令环境"))
      return "这条命令在应用为它准备的命令环境中运行，助手的命令也能改动那里的文件，应用无法核对它会从那里加载的代码";
    const unknown = /无法识别：([^）]+)）/.exec(note);
    if (unknown) return unknownWord(unknown[1]);
    const project = /^(\S+) 会读取项目中的 (\S+?)，/.exec(note);
    if (project) {
      const files = [...new Set(project[2].split("、").map(baseName))].join("、");
      return `${project[1]} 会读取工作区里的 ${files}，助手可以改动它们，让它运行别的程序`;
    }
    if (note.includes("Python 会先从工作目录") && note.includes("（这里运行模块"))
      return note.includes("工作目录中已有同名的")
        ? "python3 -m 会先在工作目录里找这个模块，工作区里已有同名的代码，助手可以改动它"
        : "python3 -m 会先在工作目录里找这个模块，工作目录在工作区里，助手放在那里的同名代码会代替它运行";
    if (note.includes("Python 会先从工作目录")) return "Python 会先从工作区导入模块，助手放在那里的代码会一起运行";
    const packages = /^PYTHONPATH 含有(工作区|应用)命令环境里装的 Python 包/.exec(note);
    if (packages) return `这条命令会用到${packages[1]}命令环境里装的 Python 包，助手的命令可以改写它们，应用无法逐一核对`;
    if (note.includes("PYTHONPATH 指向")) return "PYTHONPATH 指向工作区里的目录，助手放在那里的模块会一起运行";
    if (note.includes("自带的配置和钩子")) return "git 会读取工作区里仓库自带的配置和钩子，助手可以改动它们，让 git 运行别的程序";
    if (note.includes("Node 还会从")) return "Node 还会从工作区里的 node_modules 加载模块，应用无法逐一核对";
    if (note.includes("Node 会从工作目录")) return "Node 会从工作区加载代码中引用的模块，助手可以改动它们";
    const deep = /文件夹超过 (\d+) 层/.exec(note);
    if (deep) return `它旁边的文件夹超过 ${deep[1]} 层，应用没有往下逐一核对`;
    if (/文件过多|过多或过大/.test(note)) return "它旁边的文件太多，应用无法逐一核对";
  }
  return null;
}

// What the approval of a script leaves out: the files the script opens
// itself, which the model may rewrite once it is approved.
const otherFilesWords = "它还可能读取并运行工作区里的其他文件（比如读入后执行的数据文件），这些文件不在你批准的范围内，改动后不会再次询问你。";

// The statement of a command's approval card. `onceOnly`: the card offers
// the grant for this once only, and the statement says why.
export function commandCodeStatement(notes: string[], onceOnly: boolean): string | null {
  if (notes.length === 0) return null;
  const runs = whatRuns(notes);
  const unchecked = onceOnly || codeUnchecked(notes);
  const reason = unchecked ? onceReason(notes) : null;
  if (!runs && unchecked)
    return reason ? `${reason}，所以只能批准这一次。`
      : "这条命令可能运行工作区里应用无法核对的代码。助手可以改动工作区里的文件，所以只能批准这一次。";
  const head = runs ? `这条命令将运行${runs}。` : "这条命令会运行工作区里的代码。";
  const tail = !unchecked
    ? "助手可以改动工作区里的文件；你批准的是它们现在的内容，一旦改动，会再次询问你。"
    : reason ? `${reason}，所以只能批准这一次。`
    : "助手可以改动工作区里的文件，应用无法核对它会运行的全部代码，所以只能批准这一次。";
  return head + tail + (runs ? otherFilesWords : "");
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

// The hint of the card of an install the person started in 安装: no one
// else asked, and 批准 runs it.
export const installApprovalHint = "这是你在「安装」中发起的安装：批准后立即开始安装，拒绝则不安装。";

// The statement of the card of an install the person started in 安装: what
// runs is theirs to weigh, said without the assistant, who asked nothing.
export function installCodeStatement(onceOnly: boolean): string {
  return "批准后，应用会在命令环境里运行安装程序和这个软件包自带的安装代码" +
    (onceOnly ? "，应用无法逐一核对这些代码，所以只能批准这一次。" : "。");
}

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
