#include "manuscripts/write_proposal_store.h"

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/text_paths.h"

namespace zarvo {

Result<ManuscriptWriteProposalRecord> record_manuscript_write_proposal(AppState& state,
                                                                       ManuscriptWriteProposalRecord record) {
  const std::string normalized = to_forward_slashes(record.file_path);
  return change_store(state, [&](AppStore& store) {
    auto& list = store_list<ManuscriptWriteProposalRecord>(store);
    std::erase_if(list, [&](const ManuscriptWriteProposalRecord& r) {
      return to_forward_slashes(r.file_path) == normalized;
    });
    list.push_back(record);
    return record;
  });
}

}  // namespace zarvo
