// The agent's write proposals: complete replacement texts that wait in the
// store (one per file) for the user to accept or reject them. Accepting saves
// the text unless the file changed since the proposal was made; both end the
// proposal and announce it with the "manuscripts:write-proposal" event.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "manuscripts/write_proposal_store.h"
#include "records/write_proposal_record.h"

namespace zarvo {

Result<std::optional<ManuscriptWriteProposalRecord>> find_manuscript_write_proposal(AppState& state,
                                                                                    std::string_view file_path);
Result<bool> remove_manuscript_write_proposals(AppState& state, std::string_view file_path);
Result<bool> reject_manuscript_write_proposal(AppState& state, std::string_view file_path);
Result<Json> accept_manuscript_write_proposal(AppState& state, std::string_view file_path,
                                              const std::optional<std::string>& content_override);

Result<Json> manuscripts_get_write_proposal(AppState& state, const Json& payload);
Result<Json> manuscripts_accept_write_proposal(AppState& state, const Json& payload);
Result<Json> manuscripts_reject_write_proposal(AppState& state, const Json& payload);

}  // namespace zarvo
