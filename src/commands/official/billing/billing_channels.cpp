// The billing channels' answer while billing is not built.
#include "commands/official/billing/billing_channels.h"

namespace zarvo {

Result<Json> official_billing_not_available(AppState&, const Json&) { return Error{kOfficialBillingNotAvailable}; }

}  // namespace zarvo
