// The front end's event after a change of an account's files:
// "accounts:changed" {"accountId", "stage"}, so an open accounts view reads
// the account again.
#pragma once

#include <string>

namespace zarvo {

void announce_account_change(const std::string& account_id, const std::string& stage);

}  // namespace zarvo
