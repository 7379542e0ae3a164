// Reading a media edit's payload.
#include "tools/app_cli/media_edit_request.h"

#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::optional<Json> nested_or_flat(const Json& nested, const char* key, const std::optional<Json>& flat) {
  if (nested.is_object())
    if (const Json* value = find_member(nested, key)) return *value;
  return flat;
}

}  // namespace

std::optional<std::string> media_edit_text(const std::optional<Json>& value) {
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

MediaEditRequest read_media_edit_request(const Json& payload) {
  return read_lenient_payload<MediaEditRequest>(payload);
}

MediaEditOperation read_media_edit_operation(const Json& operation) {
  return read_lenient_payload<MediaEditOperation>(operation);
}

Result<std::string> media_edit_source_text(const MediaEditRequest& request) {
  const std::optional<Json>& value = request.source_path ? request.source_path : request.tool_path;
  if (!value || !value->is_string()) return Error{"media.edit requires sourcePath", ErrorKind::InvalidInput};
  if (value->get_ref<const std::string&>().empty())
    return Error{"media.edit requires a non-empty sourcePath", ErrorKind::InvalidInput};
  return value->get<std::string>();
}

std::optional<std::string> media_edit_output_directory(const MediaEditRequest& request) {
  return media_edit_text(nested_or_flat(request.output, "directory", request.output_directory));
}

std::string media_edit_output_kind(const MediaEditRequest& request) {
  std::optional<std::string> kind = media_edit_text(nested_or_flat(request.output, "kind", request.output_kind));
  return kind ? text_ascii_lower(*kind) : "auto";
}

std::optional<std::string> media_edit_prompt(const MediaEditRequest& request) {
  for (const std::optional<Json>* text : {&request.instruction, &request.intent_summary})
    if (*text && (*text)->is_string()) return (*text)->get<std::string>();
  return std::nullopt;
}

}  // namespace zarvo
