// Shared texts of the record readers.
#include "records/record.h"

#include "core/value_excerpt.h"

namespace zarvo {

std::string expected_names_text(const std::string_view* names, size_t count) {
  auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (count == 0) return "there are no variants";
  if (count == 1) return quoted(names[0]);
  if (count == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

std::string unknown_variant_text(std::string_view name, const std::string_view* names, size_t count) {
  if (count == 0) return "unknown variant " + backquoted(name) + ", there are no variants";
  return "unknown variant " + backquoted(name) + ", expected " + expected_names_text(names, count);
}

}  // namespace zarvo
