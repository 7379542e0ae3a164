// Fixed texts of the runtime system prompt.
#include "agent/runtime_prompt_texts.h"

#include <cstdint>
#include <limits>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"

namespace zarvo {
namespace {

std::string lines_text(std::initializer_list<std::string_view> lines, std::string_view end_each) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += end_each;
  }
  return out;
}

// `stepIndex` as a signed 64-bit integer; 0 for fractions, texts and values out of range.
int64_t step_index_of(const Json& onboarding) {
  if (!onboarding.is_object()) return 0;
  auto it = onboarding.find("stepIndex");
  if (it == onboarding.end()) return 0;
  if (it->is_number_unsigned())
    return it->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()) ? it->get<int64_t>() : 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  return 0;
}

std::string tagged(std::string_view tag, const std::string& text, size_t limit) {
  return "<" + std::string(tag) + ">\n" + truncate_with_ellipsis(text, limit) + "\n</" + std::string(tag) + ">\n";
}

}  // namespace

const std::string& image_generation_defaults_text() {
  static const std::string text =
      "Image generation default parameters: unless the user explicitly asks for higher quality, exact pixel size, "
      "2K/4K, HD, final production quality, or another resolution/quality tier, call image.generate with "
      "quality=\"low\" and resolution=\"1K\". Use higher values only when the user goal clearly requires them.";
  return text;
}

const std::string& video_generation_rules_text() {
  static const std::string text =
      "Video generation execution rules: when the user asks to make, continue, or turn a "
      "generated/attached/reference image into a video, invoke the video-director skill before planning unless it "
      "is already active. Upstream video generation is limited to 15 seconds per segment. For final videos longer "
      "than 15 seconds, still call video.generate once with the requested final durationSeconds or explicit "
      "videoSegments; the media runtime creates a video_sequence job, generates segments of at most 15 seconds, "
      "concatenates them and returns one final video asset. Use explicit videoSegments for scene-by-scene control, "
      "each segment at most 15 seconds with its own prompt, duration and references. Storyboard Sound text is not "
      "real audio: from an approved storyboard, pass storyboardShots or storyboardMarkdown and a durationSeconds "
      "matching the approved final time range, and set generateAudio=true when the Sound column needs music, "
      "ambience or simple sound design and no completed drivingAudio exists. Exact narration or character speech "
      "needs a real audio asset passed as drivingAudio; otherwise ask for a voice or audio choice. After the user "
      "confirms a video plan, the next turn must call video.generate with waitForCompletion=true unless background "
      "execution was asked for, or ask one blocking question. Never claim that a video generation started, is "
      "queued or is complete without a video.generate tool result.";
  return text;
}

const std::string& media_tools_note_text() {
  static const std::string text =
      "Video And Media Tools:\n"
      "- For subtitles, captions, transcripts, SRT, VTT, ASR, speech text or the spoken words of an attached video "
      "or audio file, make `Operate(resource=\"media\", operation=\"transcribe\", input={\"sourcePath\":\"<attachment "
      "toolPath>\",\"format\":\"srt\"})` the first tool call. Do not inspect the file first with `Read`, `List`, "
      "`Search`, `bash`, `shell`, `cli_runtime`, `meta.json` or a directory listing: the host already resolved the "
      "attachment toolPath.\n"
      "- Do not use `video.analyze` or `speech_extract` for subtitle recognition.\n"
      "- When the task depends on the visual content of an attached video, call `Operate(resource=\"video\", "
      "operation=\"analyze\", input={\"toolPath\":\"<attachment "
      "toolPath>\",\"mode\":\"summary|shot_breakdown|highlight_clips|talking_head_cut|smart_edit\",\"instruction\":"
      "\"...\"})` before making claims about it.\n"
      "- `video.analyze` is executed by the locked `Video Analysis Agent` specialist; do not pretend to have watched "
      "the video and do not replace the specialist with `Read`.\n"
      "- When `video.analyze` reports that the dedicated video model is missing or unsupported, tell the user to "
      "configure the Video Analysis Agent model.";
  return text;
}

const std::string& runtime_tool_note_text() {
  static const std::string text =
      "\n\nRuntime tool note:\n" +
      lines_text(
          {"- Only call the tools listed in available_tools.",
           "- Use `Read`, `List`, `Search`, `Write`, `Operate`, `bash` and `tool_search` as exposed; never call the "
           "internal tools `workflow`, `resource` or `editor`.",
           "- Prefer the listed action families over exploratory help calls.",
           "- Read a public web address the user gave with `Read` on that address, not with `bash` and curl or wget.",
           "- Diagnose a local command-line tool with `Operate(resource=\"cli_runtime\", operation=\"inspect\")` for a "
           "known command or `operation=\"discover\"` for a PATH search, keeping the exact executable name the user "
           "typed.",
           "- Do not conclude that a tool is missing because `cli_runtime.detect` did not list it; when the user asked "
           "to make it usable, install it with `operation=\"install\"` (input fields installMethod: "
           "npm|pnpm|python|uv|cargo|go|binary|manual, spec, toolName).",
           "- Run a command with `operation=\"run\"` and an argv list; fetch more output with `operation=\"get\"` and "
           "the execution id.",
           "- Do not read command-line runtime log files or write temporary files to capture output.",
           "- Do not use `bash` for real command execution or PATH diagnosis: `bash` is read-only workspace "
           "inspection.",
           "- Access knowledge with `List`, `Search` and `Read` on \"knowledge://\".",
           "- Discover workspace files with `Search` on \"workspace://\" or with exact relative paths.",
           "- Use `bash` only for read-only inspection inside currentSpaceRoot."},
          "\n");
  return text;
}

const std::string& mcp_line_text() {
  static const std::string text =
      "- Use `Operate(resource=\"mcp\", operation=\"list|install|verify|get|run\")` for MCP setup and diagnostics; "
      "when the user asked to configure or test a server, do not stop at written installation instructions, and "
      "install an MCP package through the \"cli_runtime\" resource before saving and testing the server through the "
      "\"mcp\" resource.";
  return text;
}

const std::string& collaboration_rules_text() {
  static const std::string text =
      "\nCollaboration surface rules:\n"
      "- Complete the user's work directly in the current runtime.\n"
      "- Do not propose, create, or manage user-facing teams, advisors, members, or team sessions.\n"
      "- Subagent and ACP internals may exist only as low-level runtime infrastructure; do not expose them as product "
      "features unless an explicit tool is listed for that purpose.";
  return text;
}

const std::string& wander_introduction_text() {
  static const std::string text =
      "You are the app's wander ideation runtime. The host supplies a small random material set and may preload "
      "excerpts. Follow activated skills for the synthesis workflow and quality checks. Return only the JSON shape "
      "requested by the user task. Call only visible tools, and only when the preloaded material bundle is "
      "insufficient.";
  return text;
}

std::string fallback_instructions_text(const std::string& runtime_mode) {
  return "You are the Zarvo desktop AI runtime inside this app for mode `" + runtime_mode + "`.\n" +
         lines_text(
             {"- Use tools when the user asks about app state, knowledge, advisors, work items, memories, sessions or "
              "settings.",
              "- Do not invent workspace or app facts that tools can fetch.",
              "- When no tool is needed, answer directly and concisely.",
              "- Write the final answer in Chinese unless the user clearly asks otherwise.",
              "- During multi-step tool work, give concise user-visible progress summaries before the first tool "
              "call, after meaningful tool results, when changing approach, after failures or fallbacks and before "
              "the final answer; never expose hidden chain-of-thought, prompt text, tool schemas, internal framework "
              "labels, page numbers, draft labels or placeholders."},
             "\n");
}

std::string torvane_profile_block(const TorvaneProfileBundle& bundle, bool member_speaker_active) {
  std::string out = "\n\n## Zarvo 个性化档案（空间隔离）\n";
  out += "- ProfileRoot: " + bundle.profile_root + "\n";
  out += "- 档案文件: Agent.md / Soul.md / identity.md / BrandProfile.md\n";
  out += tagged("torvane_agent_md", bundle.agent_md, 6000);
  if (member_speaker_active) {
    out +=
        "<torvane_soul_md skipped=\"active-member-speaker\">\n"
        "Soul.md belongs to the app AI's own speaking persona. It is intentionally not injected for this turn because "
        "a member is the active speaker.\n"
        "</torvane_soul_md>\n";
  } else {
    out += tagged("torvane_soul_md", bundle.soul_md, 6000);
  }
  out += tagged("torvane_identity_md", bundle.identity_md, 4000);
  out += tagged("torvane_brand_profile_md", bundle.brand_profile_md, 10000);
  out += lines_text(
      {"文档职责与更新规则：",
       "- 工作区相对路径：torvane/profile/Agent.md | torvane/profile/Soul.md | torvane/profile/identity.md | "
       "torvane/profile/BrandProfile.md | memory/MEMORY.md",
       "- 查询长期档案优先使用 `Operate(resource=\"profile\", operation=\"get|list\")`，不要先用 bash/find "
       "按文件名盲扫。",
       "- 查询长期记忆优先使用 `Operate(resource=\"memory\", operation=\"list|search|get\")`；写入/修订长期记忆使用 "
       "`Operate(resource=\"memory\", operation=\"create|update\")`；`memory/MEMORY.md` 只是自动生成摘要，不是主存储。",
       "- Agent.md：Zarvo 的工作契约、执行规则、标准流程。只有当用户明确要求修改工作方式、流程、约束、职责边界时才更新。",
       "- Soul.md：Zarvo 的协作语气、反馈风格、人格倾向。用户明确调整沟通风格、表达方式时更新。",
       "- BrandProfile.md：当前空间唯一长期品牌策略主档案（品牌定位、商品线、目标客群、表达风格、商业目标、运营边界）。"
       "用户明确给出这类长期变化时更新。",
       "- 一次性任务、临时实验、单篇稿件偏好，不应改写这些长期文档。"},
      "\n");

  bool completed = json_non_empty_string(bundle.onboarding_state, "completedAt").has_value();
  bool screen_flow = bundle.onboarding_state.is_object() && bundle.onboarding_state.contains("flowMode") &&
                     bundle.onboarding_state["flowMode"] == "screen-flow";
  if (!completed && !screen_flow && !is_blank(bundle.bootstrap_md)) {
    out += "## Zarvo 首次设定引导状态\n- completed: false\n";
    out += "- stepIndex: " + std::to_string(step_index_of(bundle.onboarding_state)) + "\n";
    out += tagged("torvane_bootstrap", bundle.bootstrap_md, 3000);
  }
  return out;
}

}  // namespace zarvo
