// Wander reply checks.
#include "wander/wander_checks.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::string text_at(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? trim_text(it->get<std::string>()) : "";
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> phrases) {
  for (std::string_view phrase : phrases)
    if (text.find(phrase) != std::string::npos) return true;
  return false;
}

}  // namespace

Json wander_issue(const std::string& path, const std::string& code, const std::string& message) {
  return Json{{"code", code}, {"message", message}, {"path", path}};
}

Json check_wander_candidate(const Json& candidate, const std::string& prefix) {
  Json issues = Json::array();
  Json topic = candidate.is_object() ? candidate.value("topic", Json()) : Json();
  std::string title = text_at(topic, "title");
  if (title.empty() || contains_any(title, {"延展出的内容选题", "未命名选题"}))
    issues.push_back(wander_issue(prefix + ".topic.title", "generic_title", "标题缺失，或仍是模板化占位表达。"));
  std::string direction = text_at(candidate, "content_direction");
  if (direction.empty() ||
      contains_any(direction, {"围绕这组素材提炼", "围绕素材提炼一个可执行的内容方向", "围绕素材提炼一个更聚焦"}))
    issues.push_back(
        wander_issue(prefix + ".content_direction", "generic_direction", "内容方向缺失，或仍是模板化占位表达。"));
  Json frame = candidate.is_object() ? candidate.value("direction_frame", Json()) : Json();
  struct Field {
    const char* key;
    const char* camel;
    const char* code;
    const char* label;
  } fields[] = {{"target_reader", "targetReader", "missing_target_reader", "目标读者"},
                {"core_tension", "coreTension", "missing_core_tension", "核心矛盾"},
                {"angle", nullptr, "missing_angle", "叙事角度"},
                {"material_entry", "materialEntry", "missing_material_entry", "素材切入点"}};
  for (const Field& f : fields) {
    std::string value;
    if (frame.is_object())
      value = frame.contains(f.key) ? text_at(frame, f.key) : f.camel ? text_at(frame, f.camel) : "";
    if (value.empty())
      issues.push_back(
          wander_issue(prefix + ".direction_frame." + f.key, f.code, std::string("内容方向缺少") + f.label + "。"));
  }
  return issues;
}

Json collect_wander_issues(const Json& reply, bool multi) {
  if (!multi) return check_wander_candidate(reply, "result");
  Json issues = Json::array();
  Json options = reply.is_object() ? reply.value("options", Json()) : Json();
  if (!options.is_array() || options.size() != 3)
    issues.push_back(
        wander_issue("options", "invalid_option_count", "多选模式必须返回 3 条真正不同的候选，不要复制弱结果凑数。"));
  if (options.is_array())
    for (size_t i = 0; i < options.size(); ++i)
      for (const Json& issue : check_wander_candidate(options[i], "options[" + std::to_string(i) + "]"))
        issues.push_back(issue);
  return issues;
}

std::string wander_reasons(const Json& issues) {
  std::string out;
  size_t taken = 0;
  for (const Json& issue : issues) {
    if (taken >= 3) break;
    std::string message = text_at(issue, "message");
    if (message.empty()) continue;
    ++taken;
    // One sentence each: a message that ends without its full stop gets one.
    if (!message.ends_with("。") && !message.ends_with("！") && !message.ends_with("？")) {
      while (!message.empty() && (message.back() == '.' || message.back() == ';')) message.pop_back();
      if (message.ends_with("；")) message.resize(message.size() - std::string_view("；").size());
      message += "。";
    }
    out += message;
  }
  return out;
}

std::string wander_feedback(const Json& issues) {
  std::string reasons = wander_reasons(issues);
  if (reasons.empty()) return "漫步结果过于空泛，请补齐更具体的标题与内容方向。";
  return "漫步结果需要继续收紧：" + reasons;
}

}  // namespace zarvo
