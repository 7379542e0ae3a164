// Reading, normalising and listing the advisor templates.
#include "advisors/advisor_template_record.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/atomic_file.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"

namespace zarvo {

template struct Codec<AdvisorTemplateRecord>;

namespace {

std::string or_default(const std::string& text, std::string_view fallback) {
  std::string trimmed = trim_text(text);
  return trimmed.empty() ? std::string(fallback) : trimmed;
}

AdvisorTemplateRecord normalized_template(AdvisorTemplateRecord t, const std::filesystem::path& file) {
  t.id = trim_text(t.id);
  if (t.id.empty()) {
    std::string stem = file.stem().string();
    t.id = (!stem.empty() && is_valid_utf8(stem)) ? stem : "advisor-template";
  }
  t.name = or_default(t.name, t.id);
  t.avatar = or_default(t.avatar, "🧠");
  t.description = trim_text(t.description);
  t.category = trim_text(t.category);
  std::vector<std::string> tags;
  for (const std::string& tag : t.tags)
    if (!is_blank(tag)) tags.push_back(trim_text(tag));
  t.tags = std::move(tags);
  t.personality = trim_text(t.personality);
  t.system_prompt = trim_text(t.system_prompt);
  if (t.knowledge_language) {
    t.knowledge_language = trim_text(*t.knowledge_language);
    if (t.knowledge_language->empty()) t.knowledge_language.reset();
  }
  return t;
}

}  // namespace

std::vector<std::filesystem::path> advisor_template_dirs(const std::vector<std::filesystem::path>& resource_dirs) {
  std::vector<std::filesystem::path> out;
  for (const auto& dir : resource_dirs) {
    std::filesystem::path folder = dir / "runtime" / "advisors" / "templates";
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) out.push_back(folder);
  }
  return out;
}

Result<Json> list_advisor_templates_in(const std::vector<std::filesystem::path>& resource_dirs) {
  std::map<std::string, AdvisorTemplateRecord> by_id;
  const std::vector<std::filesystem::path> folders = advisor_template_dirs(resource_dirs);
  // The templates ship with the program: none found means its resources are missing.
  if (folders.empty()) {
    std::string looked;
    for (const auto& dir : resource_dirs)
      looked += (looked.empty() ? "" : "、") + (dir / "runtime" / "advisors" / "templates").string();
    return Error{"找不到智囊团模板文件夹（程序的资源文件缺失），已查找：" +
                 (looked.empty() ? std::string("（无）") : looked)};
  }
  for (const auto& folder : folders) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return Error{ec.message()};
    for (; it != end; it.increment(ec)) {
      if (ec) return Error{ec.message()};
      const auto& path = it->path();
      std::error_code type_ec;
      if (!it->is_regular_file(type_ec) || path.extension() != ".json") continue;
      auto text = read_file_text(path);
      if (!text.ok()) return Error{"读取模板失败 " + path.string() + ": " + text.error()};
      auto record = read_record_text<AdvisorTemplateRecord>(*text);
      if (!record.ok()) return Error{"模板格式无效 " + path.string() + ": " + record.error()};
      AdvisorTemplateRecord t = normalized_template(std::move(*record), path);
      std::string id = t.id;
      by_id.insert_or_assign(std::move(id), std::move(t));
    }
    if (ec) return Error{ec.message()};
  }
  std::vector<const AdvisorTemplateRecord*> ordered;
  for (const auto& [id, t] : by_id) ordered.push_back(&t);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const AdvisorTemplateRecord* a, const AdvisorTemplateRecord* b) { return a->name < b->name; });
  Json out = Json::array();
  for (const auto* t : ordered) out.push_back(record_to_ordered_value(*t));
  return out;
}

Result<Json> list_advisor_templates() { return list_advisor_templates_in(prompt_resource_dirs()); }

}  // namespace zarvo
