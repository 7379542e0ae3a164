// Reading timing knobs from the environment.
#include "core/environment_knobs.h"

#include <cerrno>
#include <cstdlib>

namespace zarvo {

std::optional<std::chrono::milliseconds> milliseconds_from_environment(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long ms = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno != 0 || ms <= 0) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

}  // namespace zarvo
