// A job definition's fingerprint: what it does and when, independent of its
// id, as the SHA-256 of one compact JSON text.
#pragma once

#include <string>

#include "json/json_write.h"

namespace zarvo {

// 64 lower-case hexadecimal digits over {kind, ownerScope, payload, title,
// triggerKind}: kind, owner scope and trigger kind trimmed and lower-cased,
// the title trimmed with its letter case kept, the payload as given.
std::string compute_definition_fingerprint(const std::string& kind, const std::string& title,
                                           const std::string& owner_scope, const std::string& trigger_kind,
                                           const Json& payload);

}  // namespace zarvo
