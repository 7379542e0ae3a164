#include "accounts/account_platform_bindings.h"

namespace zarvo {

Json account_platform_bindings(const AppState&) { return Json::object(); }

}  // namespace zarvo
