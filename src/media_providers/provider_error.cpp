// Classified provider failures.
#include "media_providers/provider_error.h"

namespace zarvo {

ProviderError provider_error(std::string error_class, bool retryable, std::string message) {
  return ProviderError{std::move(message), std::move(error_class), retryable};
}

Error provider_failure(const ProviderError& error) { return Error{error.message}; }

}  // namespace zarvo
