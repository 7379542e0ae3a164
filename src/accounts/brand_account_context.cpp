// No brand account is bound until creator accounts exist.
#include "accounts/brand_account_context.h"

namespace zarvo {

std::optional<std::string> brand_account_sample_context(AppState&) { return std::nullopt; }

}  // namespace zarvo
