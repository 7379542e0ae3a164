// Normalising knowledge references of chat messages.
#include "knowledge/knowledge_reference.h"

#include "helpers/json_members.h"

namespace zarvo {

std::optional<Json> normalize_knowledge_reference(const Json& value) {
  std::optional<std::string> id = json_non_empty_string(value, "id");
  if (!id) return std::nullopt;
  Json out{{"type", "knowledge"}, {"knowledgeId", *id}};
  for (const char* key :
       {"title", "sourceKind", "summary", "cover", "sourceUrl", "folderPath", "rootPath", "updatedAt"}) {
    if (auto text = json_non_empty_string(value, key)) out[key] = *text;
  }
  if (auto tags = value.find("tags"); tags != value.end() && tags->is_array()) out["tags"] = *tags;
  if (auto count = value.find("fileCount"); count != value.end() && count->is_number()) out["fileCount"] = *count;
  if (auto flag = value.find("hasTranscript"); flag != value.end() && flag->is_boolean()) out["hasTranscript"] = *flag;
  return out;
}

}  // namespace zarvo
