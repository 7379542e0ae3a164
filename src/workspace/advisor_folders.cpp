// Reading the advisor folders of a space.
#include "workspace/advisor_folders.h"

#include <sys/stat.h>

#include <system_error>

#include "core/paths.h"
#include "core/value_excerpt.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/record_path.h"
#include "helpers/text_paths.h"
#include "json/json_write.h"
#include "workspace/folder_fields.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr size_t kKnowledgeListLimit = 20;

// An avatar with a "/" (or a file URL) is a place inside the workspace
// around the advisors' folder ("<root>/advisors/<slug>"), read in the
// advisor's folder (`record_path_inside`); one outside is no avatar, whatever
// stands there. A bare name is a file there only when one exists, and
// otherwise an emoji or other short text shown as it stands.
std::string resolve_avatar(const HeldFolder& held, const Json& config) {
  constexpr const char* kNoAvatar = "🤖";
  std::string avatar = folder_text_or(config, {"avatar"}, kNoAvatar);
  // A web or data address stands as it is.
  if (!is_record_path_spelling(avatar)) return avatar;
  const fs::path root = held.path().parent_path().parent_path();
  const fs::path folder = held.path().lexically_relative(root);
  if (avatar.find('/') != std::string::npos || avatar.starts_with("~")) {
    Result<fs::path> inner = record_path_inside(root, avatar, folder);
    return inner.ok() ? path_to_file_url((root / *inner).string()) : kNoAvatar;
  }
  fs::path candidate = held.path() / avatar;
  // A bare name is the folder's file only when a plain file stands there,
  // looked at beneath the folder held: a link at that name is the text.
  if (is_beneath_path(avatar) && held.is_file(avatar)) return path_to_file_url(candidate.string());
  return avatar;
}

AdvisorRecord advisor_from_config(const HeldFolder& held, const Json& c) {
  const fs::path& folder = held.path();
  AdvisorRecord r;
  // The id written with the record when the folder is named after it (an id
  // whose slug differs from it), else the folder's name.
  r.id = entry_name_text(folder);
  if (auto id = folder_text(c, {"id"}); id && !id->empty() && path_to_slug(*id) == r.id) r.id = *id;
  r.name = folder_text_or(c, {"name"}, "未命名智囊");
  r.avatar = resolve_avatar(held, c);
  r.personality = folder_text_or(c, {"personality"}, "");
  r.system_prompt = folder_text_or(c, {"systemPrompt", "system_prompt"}, "");
  r.knowledge_language = folder_text(c, {"knowledgeLanguage", "knowledge_language"});
  r.knowledge_files = held_entry_names(held, "knowledge", kKnowledgeListLimit);
  r.youtube_channel = folder_json(c, {"youtubeChannel", "youtube_channel"});
  r.member_skill_ref = folder_text(c, {"memberSkillRef", "member_skill_ref"});
  r.member_skill_status = folder_text(c, {"memberSkillStatus", "member_skill_status"});
  r.member_skill_version = folder_text(c, {"memberSkillVersion", "member_skill_version"});
  r.member_skill_last_distilled_at = folder_text(c, {"memberSkillLastDistilledAt", "member_skill_last_distilled_at"});
  r.member_skill_last_error = folder_text(c, {"memberSkillLastError", "member_skill_last_error"});
  r.member_skill_candidate_version = folder_text(c, {"memberSkillCandidateVersion", "member_skill_candidate_version"});
  r.member_skill_candidate_path = folder_text(c, {"memberSkillCandidatePath", "member_skill_candidate_path"});
  r.member_skill_candidate_created_at =
      folder_text(c, {"memberSkillCandidateCreatedAt", "member_skill_candidate_created_at"});
  r.member_skill_candidate_source_event =
      folder_text(c, {"memberSkillCandidateSourceEvent", "member_skill_candidate_source_event"});
  r.detected_knowledge_language = folder_text(c, {"detectedKnowledgeLanguage", "detected_knowledge_language"});
  r.language_detection_status = folder_text(c, {"languageDetectionStatus", "language_detection_status"});
  r.language_confidence = folder_number(c, {"languageConfidence", "language_confidence"});
  r.torvane_visible = folder_bool(c, {"torvaneVisible", "torvane_visible"});
  r.torvane_order = folder_integer(c, {"torvaneOrder", "torvane_order"});
  r.created_at = folder_time(c, {"createdAt", "created_at"});
  r.updated_at = folder_time(c, {"updatedAt", "updated_at"});
  return r;
}

}  // namespace

std::vector<AdvisorRecord> load_advisor_configs(const HeldFolder& advisors_dir) {
  std::vector<AdvisorRecord> advisors;
  for (const FolderEntry& entry : held_plain_entries(advisors_dir)) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    const HeldFolder folder = held_subfolder(advisors_dir, entry.name);
    auto config = read_json_beneath(folder, "config.json");
    if (!config) continue;
    advisors.push_back(advisor_from_config(folder, *config));
  }
  sort_by_text_descending(advisors, &AdvisorRecord::updated_at);
  return advisors;
}

std::vector<AdvisorRecord> load_advisor_configs(const fs::path& advisors_dir) {
  return load_advisor_configs(hold_folder_for_reads(advisors_dir));
}

fs::path advisor_folder(const fs::path& advisors_dir, const std::string& advisor_id) {
  return advisors_dir / path_to_slug(advisor_id);
}

Status write_advisor_config(const HeldFolder& advisors_dir, const AdvisorRecord& advisor) {
  // The slug of an id is one plain name: no "/" and no ".".
  return advisors_dir.write_file(fs::path(path_to_slug(advisor.id)) / "config.json",
                                 json_pretty_text(folder_file_value(record_to_value(advisor))));
}

Status remove_advisor_config(const HeldFolder& advisors_dir, const std::string& advisor_id) {
  const fs::path config = fs::path(path_to_slug(advisor_id)) / "config.json";
  if (Status removed = advisors_dir.remove(config); !removed.ok())
    return Error{"删除成员配置失败：" + value_excerpt(advisors_dir.shown(config).string()) + ": " + removed.error(),
                 removed.error_kind()};
  return ok_status();
}

}  // namespace zarvo
