// The creator accounts' side of a knowledge note, until the accounts exist.
#include "accounts/knowledge_note_accounts.h"

namespace zarvo {

Result<Json> sync_knowledge_note_to_accounts(AppState&, const std::string&, const Json&,
                                             const std::optional<std::string>&, const std::optional<std::string>&) {
  return Error{"creator accounts not available"};
}

}  // namespace zarvo
