// The classified failure of a request to a model or media provider: its
// message, its class and whether trying again may help. Callers pass the
// message on as their error text.
#pragma once

#include <string>

#include "core/result.h"

namespace zarvo {

struct ProviderError {
  std::string message;
  std::string error_class;
  bool retryable = false;
};

ProviderError provider_error(std::string error_class, bool retryable, std::string message);
// The failure as a Result error carrying the message.
Error provider_failure(const ProviderError& error);

}  // namespace zarvo
