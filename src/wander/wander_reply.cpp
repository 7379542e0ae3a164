// Wander prompt, extraction and normalisation.
#include "wander/wander_reply.h"

#include <charconv>

#include "helpers/text_basics.h"
#include "json/json_parse.h"

namespace zarvo {

namespace {

constexpr std::string_view kFrameKeys[4][2] = {{"target_reader", "targetReader"},
                                               {"core_tension", "coreTension"},
                                               {"angle", ""},
                                               {"material_entry", "materialEntry"}};

const Json* member(const Json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(std::string(key));
  return it == v.end() ? nullptr : &*it;
}

std::optional<Json> parse_text(std::string_view text) {
  auto parsed = parse_bounded_json(text);
  if (!parsed.ok()) return std::nullopt;
  return std::move(*parsed);
}

std::string trimmed_text(const Json* v) { return v && v->is_string() ? trim_text(v->get<std::string>()) : ""; }

std::optional<int64_t> connection_value(const Json& entry) {
  if (entry.is_number_integer()) {
    if (entry.is_number_unsigned()) {
      uint64_t u = entry.get<uint64_t>();
      return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    }
    return entry.get<int64_t>();
  }
  if (!entry.is_string()) return std::nullopt;
  std::string t = trim_text(entry.get<std::string>());
  if (t.empty() || t == "+" || t == "-") return std::nullopt;
  std::string_view digits = t;
  if (digits.front() == '+') digits.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string wander_reply_template(const std::string& material_text, const std::string& bundle_text,
                                  const std::string& references_text, bool multi) {
  std::vector<std::string> contract = {
      "输出合同：仅输出一个 JSON 对象，不要 Markdown、不要 ```json 代码块、不要解释。",
      multi ? "模式：multi_choice。" : "模式：single_choice。",
      multi ? "顶层字段：thinking_process, options。"
            : "顶层字段：content_direction, thinking_process, topic, direction_frame。",
      "thinking_process 必须是 2-4 条短字符串数组，不能是对象，不能包含 material_analysis "
      "等嵌套中间分析。"};
  if (multi) {
    contract.push_back("options 长度必须为 3。");
    contract.push_back("每个 option 必须包含 content_direction, topic, direction_frame。");
    contract.push_back("每个 option 的 content_direction 必须是字符串，不能塞完整 JSON。");
  } else {
    contract.push_back("content_direction 必须是字符串，不能塞完整 JSON。");
  }
  contract.push_back("topic 必须包含 title 和 connections；connections 只能包含 1-3。");
  contract.push_back("direction_frame 必须包含 target_reader, core_tension, angle, material_entry。");
  contract.push_back("输出前自检：如果 JSON 过长，只删减 thinking_process，不得删字段或截断 JSON。");
  const std::string frame =
      R"("direction_frame":{"target_reader":"...","core_tension":"...","angle":"...","material_entry":"..."})";
  const std::string thinking = R"("thinking_process":["母版选择：...","细节灵感：...","收敛判断：..."])";
  auto option = [&](const char* connections) {
    return std::string(R"({"content_direction":"...","topic":{"title":"...","connections":)") + connections + "}," +
           frame + "}";
  };
  std::string json_template =
      multi ? "{" + thinking + R"(,"options":[)" + option("[1]") + "," + option("[2]") + "," + option("[1,2]") + "]}"
            : R"({"content_direction":"...",)" + thinking + R"(,"topic":{"title":"...","connections":[1]},)" + frame +
                  "}";
  std::vector<std::string> lines = {
      "任务：使用已激活的 `wander-synthesis` 和 `xhs-title` skills，基于本轮随机素材生成漫步选题。",
      "边界：只使用本轮素材、宿主预读素材包和必要补读内容；不要引入长期记忆、用户档案、账号定位或其他知识库内容。",
      "选题方法：先以 likes 最高的素材作为母版，拆它的标题、结构、情绪和表达公式；另外两条素材只用于寻找小细节、小场景、"
      "小反差，不要把三条素材硬串成一个大主题。越细、越小、越具体的选题越好。",
      "标题：topic.title 必须先按 `xhs-title` 的小红书标题公式逻辑内部筛选，控制在 20 "
      "字以内；最终 JSON 只输出最终标题，不输出公式编号、候选标题或推荐理由。",
      "工具：预读素材包足够时不要调用工具；确实缺信息时，只补读下面列出的素材路径。",
      "",
      join_texts(contract, "\n"),
      "",
      "JSON 模板：",
      json_template,
      "",
      "随机素材：",
      material_text,
      "",
      "宿主预读素材包：",
      bundle_text,
      "",
      "可补读素材路径：",
      references_text};
  return join_texts(lines, "\n");
}

std::optional<Json> extract_wander_json(const std::string& answer) {
  std::string text = trim_text(answer);
  if (text.empty()) return std::nullopt;
  if (auto v = parse_text(text)) return v;
  std::string_view rest = text;
  while (rest.starts_with("```json")) rest.remove_prefix(7);
  while (rest.starts_with("```")) rest.remove_prefix(3);
  while (rest.ends_with("```")) rest.remove_suffix(3);
  std::string cleaned = trim_text(rest);
  if (auto v = parse_text(cleaned)) return v;
  size_t open = cleaned.find('{');
  size_t close = cleaned.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close <= open) return std::nullopt;
  return parse_text(std::string_view(cleaned).substr(open, close - open + 1));
}

bool meets_wander_output_contract(const std::string& answer) {
  std::optional<Json> value = extract_wander_json(answer);
  if (!value || !value->is_object()) return false;
  if (const Json* options = member(*value, "options"); options && options->is_array() && !options->empty()) return true;
  const Json* topic = member(*value, "topic");
  return !trimmed_text(member(*value, "content_direction")).empty() && topic && topic->is_object();
}

Json parse_wander_topic(const Json& v) {
  std::string title;
  const Json* topic = member(v, "topic");
  if (topic && topic->is_object()) title = trimmed_text(member(*topic, "title"));
  if (title.empty()) title = trimmed_text(member(v, "title"));

  const Json* frame_source = member(v, "direction_frame");
  if (!frame_source) frame_source = member(v, "directionFrame");
  Json empty = Json::object();
  const Json& frame_in = frame_source && frame_source->is_object() ? *frame_source : empty;
  Json frame = Json::object();
  bool all_filled = true;
  for (const auto& keys : kFrameKeys) {
    const Json* value = member(frame_in, keys[0]);
    if (!value && !keys[1].empty()) value = member(frame_in, keys[1]);
    std::string text = trimmed_text(value);
    all_filled = all_filled && !text.empty();
    frame[std::string(keys[0])] = text;
  }

  std::string direction;
  for (const char* key : {"content_direction", "direction", "contentDirection"}) {
    const Json* d = member(v, key);
    if (d && d->is_string()) {
      direction = trim_text(d->get<std::string>());
      break;
    }
  }
  if (direction.empty() && all_filled)
    direction = "面向" + frame["target_reader"].get<std::string>() + "，围绕「" +
                frame["core_tension"].get<std::string>() + "」展开；叙事角度是" + frame["angle"].get<std::string>() +
                "；素材切口是" + frame["material_entry"].get<std::string>() + "。";

  const Json* source = topic && topic->is_object() && topic->contains("connections") ? member(*topic, "connections")
                                                                                     : member(v, "connections");
  Json connections = Json::array();
  if (source && source->is_array())
    for (const Json& entry : *source) {
      auto value = connection_value(entry);
      if (!value) continue;
      int64_t clamped = *value <= 0 ? 1 : *value >= 3 ? 3 : *value;
      if (std::find(connections.begin(), connections.end(), Json(clamped)) == connections.end())
        connections.push_back(clamped);
    }
  if (connections.empty()) connections.push_back(1);
  return Json{{"content_direction", direction},
              {"direction_frame", frame},
              {"topic", {{"title", title}, {"connections", connections}}}};
}

Json parse_wander_reply(Json v, bool multi) {
  if (const Json* nested = member(v, "content_direction"); nested && nested->is_string()) {
    auto inner = extract_wander_json(nested->get<std::string>());
    if (inner && inner->is_object() && inner->contains("topic")) {
      auto first = [](std::initializer_list<const Json*> values, Json fallback) {
        for (const Json* value : values)
          if (value) return *value;
        return fallback;
      };
      const Json* outer_thinking = member(v, "thinking_process");
      Json thinking = outer_thinking && outer_thinking->is_array() && !outer_thinking->empty()
                          ? *outer_thinking
                          : first({member(*inner, "thinking_process")}, Json::array());
      Json merged{{"content_direction", first({member(*inner, "content_direction"), nested}, Json(""))},
                  {"thinking_process", thinking},
                  {"direction_frame", first({member(*inner, "direction_frame"), member(*inner, "directionFrame"),
                                             member(v, "direction_frame"), member(v, "directionFrame")},
                                            Json::object())},
                  {"topic", first({member(*inner, "topic"), member(v, "topic")},
                                  Json{{"title", ""}, {"connections", Json::array({1})}})},
                  {"options", first({member(v, "options"), member(*inner, "options")}, Json())},
                  {"selected_index", first({member(v, "selected_index"), member(*inner, "selected_index")}, Json(0))}};
      v = std::move(merged);
    }
  }
  Json thinking = Json::array();
  if (const Json* steps = member(v, "thinking_process"); steps && steps->is_array())
    for (const Json& step : *steps) {
      if (thinking.size() >= 6) break;
      if (step.is_string() && !is_blank(step.get<std::string>()))
        thinking.push_back(trim_text(step.get<std::string>()));
    }
  if (!multi) {
    Json idea = parse_wander_topic(v);
    idea["thinking_process"] = thinking;
    return idea;
  }
  const Json* raw = member(v, "options");
  if (!raw || !raw->is_array()) {
    raw = member(v, "choices");
    if (raw && !raw->is_array()) raw = nullptr;
  }
  Json options = Json::array();
  if (raw)
    for (const Json& option : *raw) {
      if (options.size() >= 3) break;
      options.push_back(parse_wander_topic(option));
    }
  if (options.empty()) options.push_back(parse_wander_topic(v));
  const Json& first = options[0];
  return Json{{"content_direction", first["content_direction"]},
              {"direction_frame", first["direction_frame"]},
              {"options", options},
              {"selected_index", 0},
              {"thinking_process", thinking},
              {"topic", first["topic"]}};
}

}  // namespace zarvo
