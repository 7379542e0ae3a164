// Variant names of the skill activation source.
#include "records/skill_records.h"

namespace zarvo {

Result<size_t> skill_activation_source_variant_index(std::string_view name) {
  constexpr auto names = variant_names(SkillActivationSource{});
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return Error{unknown_variant_text(name, names.data(), names.size())};
}


template struct Codec<SkillRecord>;

}  // namespace zarvo
