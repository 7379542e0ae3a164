// The author folders of the knowledge folder ("authors/<author id>" with
// meta.json and profile.md): a note import links its note to its author here.
// Files only: no store record, no event, no lock (the note import holds its
// knowledge folder's lock around this).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "knowledge/knowledge_author_plan.h"

namespace zarvo {

// Links note `note_id` to the author of `request` beneath the knowledge
// folder held open. Nothing when the entry names no author; a link in place of
// "authors", the author's folder or one of its files is refused with the
// reason, never followed.
Result<std::optional<KnowledgeAuthorLink>> record_knowledge_author(const HeldFolder& knowledge,
                                                                   const KnowledgeEntryIngestRequest& request,
                                                                   std::string_view kind, std::string_view note_id,
                                                                   std::string_view author_name,
                                                                   const std::optional<std::string>& source_domain,
                                                                   std::string_view note_time);

}  // namespace zarvo
