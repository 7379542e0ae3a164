// Keeping the agent's write proposals: one pending proposal per file, a
// newer one for the same file replacing the older.
#pragma once

#include "core/result.h"
#include "records/write_proposal_record.h"

namespace zarvo {

struct AppState;

// One store change: earlier proposals whose file path is the same once
// normalised are removed and the record appended; answers the record, or
// the store lock's broken text.
Result<ManuscriptWriteProposalRecord> record_manuscript_write_proposal(AppState& state,
                                                                       ManuscriptWriteProposalRecord record);

}  // namespace zarvo
