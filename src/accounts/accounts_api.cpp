// The Accounts API's answer while it is not built.
#include "accounts/accounts_api.h"

namespace zarvo {

Result<DaemonRouteReply> serve_accounts_api(AppState&, const std::string&, const std::string&, const std::string&) {
  return Error{"Accounts API not available"};
}

}  // namespace zarvo
