// AdvisorRecord: an advisor (shown to the user as a member), an AI persona
// with its prompt, knowledge files, YouTube channel settings and the state of
// its distilled member skill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct AdvisorRecord {
  std::string id;
  std::string name;
  std::string avatar;
  std::string personality;
  std::string system_prompt;
  std::optional<std::string> knowledge_language;
  std::vector<std::string> knowledge_files;
  // Held whole: keys the application does not know survive a round trip.
  std::optional<Json> youtube_channel;
  std::optional<std::string> member_skill_ref;
  std::optional<std::string> member_skill_status;
  std::optional<std::string> member_skill_version;
  std::optional<std::string> member_skill_last_distilled_at;
  std::optional<std::string> member_skill_last_error;
  std::optional<std::string> member_skill_candidate_version;
  std::optional<std::string> member_skill_candidate_path;
  std::optional<std::string> member_skill_candidate_created_at;
  std::optional<std::string> member_skill_candidate_source_event;
  std::optional<std::string> detected_knowledge_language;
  std::optional<std::string> language_detection_status;
  std::optional<double> language_confidence;
  std::optional<bool> torvane_visible;
  std::optional<int64_t> torvane_order;
  std::string created_at;
  std::string updated_at;

  bool operator==(const AdvisorRecord&) const = default;

  static constexpr std::string_view record_name = "AdvisorRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &AdvisorRecord::id),
        field("name", &AdvisorRecord::name),
        field("avatar", &AdvisorRecord::avatar),
        field("personality", &AdvisorRecord::personality),
        field("systemPrompt", &AdvisorRecord::system_prompt),
        field("knowledgeLanguage", &AdvisorRecord::knowledge_language),
        field("knowledgeFiles", &AdvisorRecord::knowledge_files),
        field("youtubeChannel", &AdvisorRecord::youtube_channel),
        field("memberSkillRef", &AdvisorRecord::member_skill_ref),
        field("memberSkillStatus", &AdvisorRecord::member_skill_status),
        field("memberSkillVersion", &AdvisorRecord::member_skill_version),
        field("memberSkillLastDistilledAt", &AdvisorRecord::member_skill_last_distilled_at),
        field("memberSkillLastError", &AdvisorRecord::member_skill_last_error),
        field("memberSkillCandidateVersion", &AdvisorRecord::member_skill_candidate_version),
        field("memberSkillCandidatePath", &AdvisorRecord::member_skill_candidate_path),
        field("memberSkillCandidateCreatedAt", &AdvisorRecord::member_skill_candidate_created_at),
        field("memberSkillCandidateSourceEvent", &AdvisorRecord::member_skill_candidate_source_event),
        field("detectedKnowledgeLanguage", &AdvisorRecord::detected_knowledge_language),
        field("languageDetectionStatus", &AdvisorRecord::language_detection_status),
        field("languageConfidence", &AdvisorRecord::language_confidence),
        field("torvaneVisible", &AdvisorRecord::torvane_visible),
        field("torvaneOrder", &AdvisorRecord::torvane_order),
        field("createdAt", &AdvisorRecord::created_at),
        field("updatedAt", &AdvisorRecord::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<AdvisorRecord>;

}  // namespace zarvo
