// What a command's approval says where a person decides it (the chat's
// card, 命令行, 团队 → 审批): each thing the command needs once (the runtime's
// description and its lines repeat one another), code the agent can write
// in one plain statement, and when to refuse; the runtime's own lines, with
// their folders and fingerprints, for 详情.

// A runtime line about code the sandbox can write (a script or module of the
// workspace, with its folder and fingerprint).
const writableCode = /沙箱(可以)?(可写|写入)/;
const codeStatement = "这条命令会运行工作区里的代码，智能体可以修改这些代码；批准只对现在的代码有效，代码改动后会再次请你批准。";
export const refuseLine = "如果这不是你让智能体做的事，或你不清楚它会做什么，请拒绝。";

// `description`: the runtime's sentence ("；" between its parts);
// `permissions`: its lines, when it gives them apart.
export function approvalWords(description: string, permissions: string[]): { statement: string; detail: string[] } {
  const lines = permissions.length > 0 ? permissions : description.split("；").filter((part) => part.trim() !== "");
  const plain = [...new Set(lines.filter((line) => !writableCode.test(line)))];
  const code = lines.some((line) => writableCode.test(line));
  const statement = [...plain, ...(code ? [codeStatement] : [])].join("；") || description;
  // 详情: the lines the statement says otherwise (the description too,
  // unless it is those lines joined).
  const detail = [...new Set([description, ...lines])]
    .filter((line) => line !== "" && !plain.includes(line) && line !== lines.join("；"));
  return { statement, detail };
}
