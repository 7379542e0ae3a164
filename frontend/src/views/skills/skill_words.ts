// A skill's settings in a person's words: where it applies, which tools it
// may use and when it is active. The keys and their values stay in the
// skill's SKILL.md, which the pane below shows for editing; the texts for
// the model (its prompt additions, how its body is applied) are not listed.
import { toolNameWord } from "../words";

const modeWords: Record<string, string> = {
  chat: "对话", default: "对话", team: "团队协作", chatroom: "群聊", "advisor-discussion": "智囊团讨论",
  wander: "漫步", torvane: "Torvane", knowledge: "知识库问答", "manuscript-editor": "稿件编辑",
  manuscript_editor: "稿件编辑", "image-generation": "图片生成", image_generation: "图片生成",
  "video-generation": "视频生成", video_generation: "视频生成", "background-maintenance": "后台整理",
  diagnostics: "诊断",
};

const listOf = (value: unknown): string[] =>
  (Array.isArray(value) ? value : typeof value === "string" ? [value] : [])
    .map((v) => String(v).trim())
    .filter((v) => v !== "");

const joined = (words: string[]) => [...new Set(words)].join("、");

function modesLine(modes: string[]): string {
  if (modes.length === 0 || modes.some((m) => m === "*" || m.toLowerCase() === "all")) return "适用场景：所有场景";
  return `适用场景：${joined(modes.map((m) => modeWords[m] ?? modeWords[m.toLowerCase()] ?? m))}`;
}

function activationLine(metadata: Record<string, unknown>): string {
  const scope = typeof metadata.activationScope === "string" ? metadata.activationScope.trim().toLowerCase() : "";
  const lasts = scope === "turn" ? "激活后只在当前这一轮生效" : "激活后在整个会话中生效";
  const how = metadata.autoActivate === true ? "满足条件时自动激活" : "需要时由你或对话激活";
  const hint = typeof metadata.activationHint === "string" ? metadata.activationHint.trim() : "";
  return `何时生效：${how}，${lasts}${hint ? `；适合在这些时候使用：${hint}` : ""}`;
}

// The lines the details pane shows, in this order: where, which tools, when.
export function skillSettingLines(metadata: Record<string, unknown>): string[] {
  const lines = [modesLine(listOf(metadata.allowedRuntimeModes))];
  const pack = typeof metadata.allowedToolPack === "string" ? metadata.allowedToolPack.trim() : "";
  const tools = listOf(metadata.allowedTools).map(toolNameWord);
  if (pack !== "") tools.unshift(toolNameWord(pack));
  lines.push(tools.length > 0 ? `可用工具：只用${joined(tools)}` : "可用工具：不另加限制");
  const blocked = listOf(metadata.blockedTools).map(toolNameWord);
  if (blocked.length > 0) lines.push(`不可使用：${joined(blocked)}`);
  lines.push(activationLine(metadata));
  return lines;
}
