#include "tools/app_cli/subject_references.h"

#include "helpers/text_basics.h"
#include "tools/app_cli/media_generation_request.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

std::vector<std::string> ids_of(const Json& value) {
  std::vector<std::string> ids;
  auto list = list_value_from_option(&value);
  if (!list) return ids;
  for (const Json& item : *list)
    if (item.is_string() && !is_blank(item.get<std::string>())) ids.push_back(trim_text(item.get<std::string>()));
  return ids;
}

const Json* first_id_source(const Json& options, const Json& payload) {
  for (const char* key : {"subject-ids", "subjectIds"})
    if (auto it = options.find(key); it != options.end()) return &*it;
  if (payload.is_object())
    if (auto it = payload.find("subjectIds"); it != payload.end()) return &*it;
  return nullptr;
}

}  // namespace

Result<std::vector<Json>> resolve_subject_references(const InteractiveToolContext& ctx, const ParsedCliOptions& parsed,
                                                     const Json& payload, size_t limit) {
  const Json options = options_object(parsed);
  std::vector<Json> subjects;
  std::vector<std::string> ids;
  if (const Json* source = first_id_source(options, payload)) ids = ids_of(*source);
  if (!ids.empty()) {
    if (ids.size() > limit) ids.resize(limit);
    for (const std::string& id : ids) {
      auto answer = invoke_workflow_channel(ctx, "subjects:get", Json{{"id", id}});
      if (!answer.ok()) return Error{answer.error()};
      if (answer.value().is_object())
        if (auto it = answer.value().find("subject"); it != answer.value().end() && !it->is_null())
          subjects.push_back(*it);
    }
    return subjects;
  }
  std::optional<std::string> query = first_scalar_field_as_text(options, {"subject-query", "query-subjects"});
  if (!query && payload.is_object())
    if (auto it = payload.find("subjectQuery"); it != payload.end() && it->is_string()) query = it->get<std::string>();
  if (!query || is_blank(*query)) return subjects;
  auto answer = invoke_workflow_channel(ctx, "subjects:search", Json{{"query", *query}});
  if (!answer.ok()) return Error{answer.error()};
  if (answer.value().is_object())
    if (auto it = answer.value().find("subjects"); it != answer.value().end() && it->is_array())
      for (const Json& subject : *it) {
        if (subjects.size() >= limit) break;
        subjects.push_back(subject);
      }
  return subjects;
}

}  // namespace zarvo
