#include "tools/app_cli/media_generation_request.h"

#include <unordered_set>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "knowledge_index/text_runs.h"
#include "media_runtime/media_followups.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/payload_helpers.h"

namespace zarvo {

namespace {

using Keys = std::vector<std::string_view>;

struct TextRow {
  const char* key;
  Keys options;
};

const TextRow kTextRows[] = {
    {"title", {"title"}},
    {"provider", {"provider"}},
    {"providerTemplate", {"provider-template", "providerTemplate"}},
    {"model", {"model"}},
    {"aspectRatio", {"aspect-ratio", "aspectRatio"}},
    {"size", {"size"}},
    {"quality", {"quality"}},
    {"projectId", {"project-id", "projectId", "video-project-id", "videoProjectId"}},
    {"generationMode", {"generation-mode", "generationMode", "mode"}},
    {"resolution", {"resolution", "image-resolution", "imageResolution", "size"}},
    {"drivingAudio", {"driving-audio", "audio-url", "drivingAudio"}},
    {"firstClip", {"first-clip", "video-url", "firstClip"}},
    {"subjectQuery", {"subject-query", "query-subjects", "subjectQuery"}},
};

const Json* first_present(const Json& object, const Keys& keys) {
  for (std::string_view key : keys)
    if (auto it = object.find(std::string(key)); it != object.end()) return &*it;
  return nullptr;
}

std::optional<int64_t> payload_integer(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end()) return std::nullopt;
  return first_i64_field(Json{{key, *it}}, {key});
}

struct AspectRule {
  std::vector<std::string_view> exact;
  std::vector<std::string_view> contains;
  const char* ratio;
};

const AspectRule kAspectRules[] = {
    {{"1:1", "square"}, {}, "1:1"},
    {{"3:4", "portrait", "verticalcard"}, {}, "3:4"},
    {{"4:3", "landscape"}, {}, "4:3"},
    {{"9:16", "story", "reels", "shorts"}, {}, "9:16"},
    {{"16:9", "wide", "widescreen"}, {}, "16:9"},
    {{}, {"正方", "方图"}, "1:1"},
    {{}, {"小红书", "竖图", "竖版", "肖像"}, "3:4"},
    {{}, {"横图", "横版", "风景"}, "4:3"},
};

}  // namespace

void set_request_text_field(Json& request, std::string_view key, const std::optional<std::string>& text) {
  if (!text || is_blank(*text)) return;
  request[std::string(key)] = *text;
}

std::optional<Json> list_value_from_option(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_array()) return *value;
  if (!value->is_string()) return std::nullopt;
  Json list = Json::array();
  const std::string& text = value->get_ref<const std::string&>();
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string piece = trim_text(std::string_view(text).substr(start, comma - start));
    if (!piece.empty()) list.push_back(piece);
    start = comma + 1;
  }
  return list;
}

std::optional<std::string> normalize_aspect_ratio(std::string_view text) {
  const std::string compact = remove_white_space(replace_all(text_ascii_lower(trim_text(text)), "：", ":"));
  for (const AspectRule& rule : kAspectRules) {
    for (std::string_view exact : rule.exact)
      if (compact == exact) return rule.ratio;
    for (std::string_view word : rule.contains)
      if (compact.find(word) != std::string::npos) return rule.ratio;
  }
  return std::nullopt;
}

Json build_media_generation_request(const ParsedCliOptions& parsed, const Json& payload) {
  Json request = payload.is_object() ? payload : Json::object();
  const Json options = options_object(parsed);

  std::optional<std::string> prompt = first_scalar_field_as_text(options, {"prompt"});
  if (!options.contains("prompt") && !parsed.positional.empty()) prompt = join_texts(parsed.positional, " ");
  set_request_text_field(request, "prompt", prompt);
  for (const TextRow& row : kTextRows)
    set_request_text_field(request, row.key, first_scalar_field_as_text(options, row.options));

  if (auto count = first_i64_field(options, {"count"})) request["count"] = *count;
  if (auto seconds = first_i64_field(options, {"duration", "seconds", "durationSeconds"}))
    request["durationSeconds"] = *seconds;
  if (auto audio = first_flag_field(options, {"audio", "generate-audio", "generateAudio"}))
    request["generateAudio"] = *audio;
  if (auto ids = list_value_from_option(first_present(options, {"subject-ids", "subjectIds"})))
    request["subjectIds"] = *ids;
  if (auto images = list_value_from_option(first_present(options, {"reference-images", "referenceImages", "images"})))
    request["referenceImages"] = *images;

  if (payload.is_object()) {
    if (!request.contains("referenceImages") && payload.contains("images"))
      request["referenceImages"] = payload["images"];
    if (!request.contains("generationMode"))
      if (auto mode = json_non_empty_string(payload, "mode")) request["generationMode"] = *mode;
    if (!request.contains("aspectRatio"))
      if (auto ratio = json_non_empty_string(payload, "ratio")) request["aspectRatio"] = *ratio;
  }
  if (auto it = request.find("aspectRatio");
      it != request.end() && it->is_string() && !is_blank(it->get<std::string>()))
    if (auto ratio = normalize_aspect_ratio(it->get<std::string>())) *it = *ratio;
  if (!request.contains("durationSeconds") && payload.is_object()) {
    std::optional<int64_t> seconds = payload_integer(payload, "duration");
    if (!seconds) seconds = payload_integer(payload, "seconds");
    if (seconds) request["durationSeconds"] = *seconds;
  }
  if (!request.contains("projectId")) {
    if (auto it = request.find("videoProjectId"); it != request.end()) request["projectId"] = *it;
    else if (auto dashed = request.find("video-project-id"); dashed != request.end()) request["projectId"] = *dashed;
  }
  return request;
}

bool waits_for_video_job(const InteractiveToolContext& ctx, const Json& request) {
  if (auto decided = first_flag_field(request, {"waitForCompletion"})) return *decided;
  return ctx.session_id &&
         !first_flag_field(request, {"backgroundFollowup", "background", "asyncSubmit", "submitOnly"}).value_or(false);
}

std::optional<Json> media_followup_member(const InteractiveToolContext& ctx, const std::string& session_id,
                                          const std::string& job_id, const std::string& kind, int64_t expected) {
  auto registered =
      register_media_followup(ctx.state, ctx.runtime_mode, session_id, job_id, kind, expected, ctx.from_local_program);
  if (!registered.ok()) return Json{{"success", false}, {"error", registered.error()}};
  return registered.value();
}

std::vector<std::string> dedupe_texts_limit(const std::vector<std::string>& texts, size_t limit) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const std::string& text : texts) {
    if (kept.size() >= limit) break;
    if (seen.insert(text).second) kept.push_back(text);
  }
  return kept;
}

std::vector<std::string> counting_texts(const Json* array, size_t limit) {
  std::vector<std::string> texts;
  if (!array || !array->is_array()) return texts;
  for (const Json& item : *array) {
    if (texts.size() >= limit) break;
    if (item.is_string() && !is_blank(item.get<std::string>())) texts.push_back(trim_text(item.get<std::string>()));
  }
  return texts;
}

std::string compose_plan_item_prompt(std::string_view brief, const std::optional<std::string>& style_guide,
                                     const ImagePlanItem& item, size_t index, size_t count) {
  std::vector<std::string> lines;
  auto add = [&](std::string_view label, std::string_view text, bool always) {
    std::string collapsed = collapse_white_space(text);
    if (always || !collapsed.empty()) lines.push_back(std::string(label) + collapsed);
  };
  add("整组创意任务：", brief, false);
  lines.push_back("这是同一组连续视觉中的第 " + std::to_string(index + 1) + "/" + std::to_string(count) + " 张图片。");
  add("本张标题：", item.title, false);
  add("本张画面目标：", item.prompt, true);
  add("本张文案细节：", item.copy, false);
  if (style_guide) add("全组统一风格锚点：", *style_guide, false);
  lines.push_back(
      "跨图一致性要求：保持同一主体身份、服装与材质逻辑、色彩系统、光线方向、镜头语言和画面完成度，不要把这一张单独做成另一套风格。");
  return join_texts(lines, "\n");
}

}  // namespace zarvo
