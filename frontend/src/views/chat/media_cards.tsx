// The media answers of the command tool ("workflow") as cards of their own:
// a video analysis (its summary, scenes with their start and end, the
// highlights and the warnings, marked 缓存 when it came from the cache) and
// a refused multi-image generation (its message and the hint of what to do
// first). Everything is shown as text; nothing of the model's is HTML.
import { members } from "../channel_call";
import type { ToolItem } from "./chat_session";
import { parseToolResult } from "./tool_result";
import "./media_cards.css";

type Members = Record<string, unknown>;

function textOf(value: unknown): string {
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
}

function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

// The analysis of a successful "video.analyze" call: the envelope's data, or
// the answer itself.
export function videoAnalysisOf(item: ToolItem): Members | null {
  if (item.name !== "workflow" || !item.output || !item.output.success) return null;
  const answer = members(parseToolResult(item.output.content));
  const data = "data" in answer ? members(answer.data) : answer;
  return data.agentRole === "Video Analysis Agent" && "result" in data ? data : null;
}

// A refused image generation that says what to do first.
export function mediaRefusalOf(item: ToolItem): { code: string; message: string; hint: string } | null {
  if (item.name !== "workflow" || !item.output || item.output.success) return null;
  const answer = members(parseToolResult(item.output.content));
  const error = members(answer.error);
  const code = textOf(error.code);
  const hint = textOf(members(error.details).hint);
  if (!code.startsWith("IMAGE_") || hint === "") return null;
  return { code, message: textOf(error.message), hint };
}

function seconds(value: unknown): string {
  return typeof value === "number" && Number.isFinite(value) ? `${value}s` : "?";
}

function Span({ entry }: { entry: Members }) {
  return <span class="media-span">{seconds(entry.startSec)} – {seconds(entry.endSec)}</span>;
}

function VideoAnalysisCard({ analysis }: { analysis: Members }) {
  const result = members(analysis.result);
  const source = members(analysis.source);
  const scenes = listOf(result.scenes).map(members);
  const highlights = listOf(result.highlights).map(members);
  const warnings = listOf(result.warnings).map(textOf).filter((w) => w !== "");
  return (
    <div class="chat-tool media-video-analysis">
      <div class="chat-tool-head">
        视频分析 · {textOf(analysis.mode) || "summary"}
        {analysis.cacheHit === true && <span class="media-cache-badge">缓存</span>}
      </div>
      {textOf(source.path) && <div class="media-source muted">{textOf(source.path)}</div>}
      {textOf(result.summary) && <p class="media-summary">{textOf(result.summary)}</p>}
      {scenes.length > 0 && (
        <ol class="media-scenes">
          {scenes.map((scene, index) => (
            <li key={index} class="media-scene">
              <Span entry={scene} />
              <span class="media-scene-title">{textOf(scene.title) || textOf(scene.description)}</span>
              {textOf(scene.title) && textOf(scene.description) && (
                <span class="media-scene-description muted">{textOf(scene.description)}</span>
              )}
            </li>
          ))}
        </ol>
      )}
      {highlights.length > 0 && (
        <ul class="media-highlights">
          {highlights.map((highlight, index) => (
            <li key={index} class="media-highlight">
              <Span entry={highlight} />
              <span>{textOf(highlight.reason)}</span>
              {textOf(highlight.suggestedUse) && <span class="muted"> · {textOf(highlight.suggestedUse)}</span>}
            </li>
          ))}
        </ul>
      )}
      {warnings.length > 0 && (
        <ul class="media-warnings">
          {warnings.map((warning, index) => <li key={index} class="media-warning">{warning}</li>)}
        </ul>
      )}
    </div>
  );
}

function MediaRefusalCard({ refusal }: { refusal: { code: string; message: string; hint: string } }) {
  return (
    <div class="chat-tool failed media-refusal">
      <div class="chat-tool-head">图片生成 · 需要先完成方案</div>
      <div class="chat-tool-error error">{refusal.message}</div>
      <div class="media-refusal-hint">{refusal.hint}</div>
      <div class="media-refusal-code muted">{refusal.code}</div>
    </div>
  );
}

export type MediaAnswer =
  | { kind: "analysis"; analysis: Members }
  | { kind: "refusal"; refusal: { code: string; message: string; hint: string } };

// What a media call answered, or null for any other call.
export function mediaAnswerOf(item: ToolItem): MediaAnswer | null {
  const analysis = videoAnalysisOf(item);
  if (analysis) return { kind: "analysis", analysis };
  const refusal = mediaRefusalOf(item);
  return refusal ? { kind: "refusal", refusal } : null;
}

export function MediaCard({ answer }: { answer: MediaAnswer }) {
  return answer.kind === "analysis"
    ? <VideoAnalysisCard analysis={answer.analysis} />
    : <MediaRefusalCard refusal={answer.refusal} />;
}
