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
  template <class Self = AdvisorRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("avatar", &Self::avatar),
        field("personality", &Self::personality),
        field("systemPrompt", &Self::system_prompt),
        field("knowledgeLanguage", &Self::knowledge_language),
        field("knowledgeFiles", &Self::knowledge_files),
        field("youtubeChannel", &Self::youtube_channel),
        field("memberSkillRef", &Self::member_skill_ref),
        field("memberSkillStatus", &Self::member_skill_status),
        field("memberSkillVersion", &Self::member_skill_version),
        field("memberSkillLastDistilledAt", &Self::member_skill_last_distilled_at),
        field("memberSkillLastError", &Self::member_skill_last_error),
        field("memberSkillCandidateVersion", &Self::member_skill_candidate_version),
        field("memberSkillCandidatePath", &Self::member_skill_candidate_path),
        field("memberSkillCandidateCreatedAt", &Self::member_skill_candidate_created_at),
        field("memberSkillCandidateSourceEvent", &Self::member_skill_candidate_source_event),
        field("detectedKnowledgeLanguage", &Self::detected_knowledge_language),
        field("languageDetectionStatus", &Self::language_detection_status),
        field("languageConfidence", &Self::language_confidence),
        field("torvaneVisible", &Self::torvane_visible),
        field("torvaneOrder", &Self::torvane_order),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<AdvisorRecord>;

}  // namespace zarvo
