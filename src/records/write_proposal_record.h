// ManuscriptWriteProposalRecord: a complete replacement text for one
// manuscript that the agent proposed and that waits for the user's decision.
#pragma once

#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

struct ManuscriptWriteProposalRecord {
  std::string id;
  std::string file_path;
  std::optional<std::string> session_id;
  std::optional<std::string> tool_call_id;
  std::optional<std::string> draft_type;
  std::optional<std::string> title;
  std::optional<Json> metadata;
  std::string base_content;
  std::string proposed_content;
  std::string created_at;
  std::string updated_at;

  bool operator==(const ManuscriptWriteProposalRecord&) const = default;

  static constexpr std::string_view record_name = "ManuscriptWriteProposalRecord";
  template <class Self = ManuscriptWriteProposalRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("filePath", &Self::file_path),
        field("sessionId", &Self::session_id),
        field("toolCallId", &Self::tool_call_id),
        field("draftType", &Self::draft_type),
        field("title", &Self::title),
        field("metadata", &Self::metadata),
        field("baseContent", &Self::base_content),
        field("proposedContent", &Self::proposed_content),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<ManuscriptWriteProposalRecord>;

}  // namespace zarvo
