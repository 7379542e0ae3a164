// What a chat send says about its turn besides its text, read from the
// payload: the task intent, the "@" mentions of subjects and of a team
// member, asset references, input attachments, and the metadata the user's
// message is stored with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "records/subject_records.h"

namespace zarvo {

// The hints' "taskIntent" text; else "video", "image" or "voice" from the
// first keyword group found in the lower-cased message and display text.
std::optional<std::string> infer_task_intent(const Json& task_hints, const std::string& message,
                                             const std::string& display_text);

// The names after each "@": up to a blank, a punctuation mark or another "@",
// at most 64 characters, trimmed, each once ignoring letter case.
std::vector<std::string> collect_mention_tokens(std::string_view text);

// {"type": "asset", "assetId", "name" when a non-blank text}; none unless an
// object with a non-blank text "id".
std::optional<Json> normalize_asset_reference(const Json& value);
// The payload's "memberMention" advisorId, else its id (texts, trimmed).
std::optional<std::string> member_mention_id(const Json& payload);
// The payload's "attachments" when a non-empty array, else its "attachment"
// member whatever it holds (null included), else none.
std::optional<Json> select_input_attachments(const Json& payload);

// The given asset references, then one per subject named with "@" in the
// message and then the display text: only a name that exactly one subject
// has (trimmed, ignoring case), not named or listed (by id) already.
std::vector<Json> collect_message_asset_refs(const std::vector<SubjectRecord>& subjects, const std::string& message,
                                             const std::string& display_text, const std::vector<Json>& given);

// The user message's metadata: "references" (the member, the knowledge and
// the asset references), "explicitKnowledgeRefs", "explicitAssetRefs" and the
// task intent; {"taskIntent"} alone without references; none without either.
std::optional<Json> build_user_message_metadata(const std::optional<std::string>& member_id,
                                                const std::vector<Json>& knowledge_refs,
                                                const std::vector<Json>& asset_refs,
                                                const std::optional<std::string>& task_intent);

}  // namespace zarvo
