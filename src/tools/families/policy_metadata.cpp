// Forgiving reads of session metadata for the tool policy.
#include "tools/families/policy_metadata.h"

#include <algorithm>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

const Json* metadata_member(const Json* metadata, std::string_view key) {
  if (metadata == nullptr || !metadata->is_object()) return nullptr;
  auto it = metadata->find(key);
  return it == metadata->end() ? nullptr : &*it;
}

std::optional<std::string> metadata_text(const Json* metadata, std::string_view key) {
  const Json* value = metadata_member(metadata, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return trim_text(value->get_ref<const std::string&>());
}

std::vector<std::string> metadata_text_list(const Json* metadata, std::string_view key) {
  std::vector<std::string> out;
  const Json* value = metadata_member(metadata, key);
  if (value == nullptr || !value->is_array()) return out;
  for (const Json& element : *value) {
    if (!element.is_string()) continue;
    std::string text = trim_text(element.get_ref<const std::string&>());
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

uint64_t metadata_cap(const Json* metadata, std::string_view key, uint64_t most, uint64_t fallback) {
  const Json* value = metadata_member(metadata, key);
  if (value == nullptr) return fallback;
  uint64_t number = 0;
  if (value->is_number_unsigned()) {
    number = value->get<uint64_t>();
  } else if (value->is_number_integer() && value->get<int64_t>() >= 0) {
    number = static_cast<uint64_t>(value->get<int64_t>());
  } else {
    return fallback;
  }
  return std::clamp<uint64_t>(number, 1, most);
}

bool is_manuscript_artifact_profile(const Json* metadata) {
  return metadata_text(metadata, "executionProfile") == "artifact-authoring" &&
         metadata_text(metadata, "artifactType") == "manuscript";
}

std::vector<std::string> allowed_operate_actions(const Json* metadata) {
  if (metadata == nullptr || !metadata->is_object()) return {};
  std::vector<std::string> explicit_actions = metadata_text_list(metadata, "allowedOperateActions");
  if (!explicit_actions.empty()) return explicit_actions;
  std::vector<std::string> actions = metadata_text_list(metadata, "allowedAppCliActions");
  const bool artifact = is_manuscript_artifact_profile(metadata);
  // Under the artifact profile the model never writes the current manuscript.
  if (artifact) std::erase(actions, std::string("manuscripts.writeCurrent"));
  // A manuscript write usually wants its cover too.
  if (!artifact && (contains(actions, "manuscripts.writeCurrent") || contains(actions, "manuscripts.createProject")) &&
      !contains(actions, "image.generate"))
    actions.push_back("image.generate");
  return actions;
}

}  // namespace zarvo
