// Variant-name lookup of the install method, for readers that meet the name
// outside a record (install requests, install plans).
#include "records/cli_records.h"

namespace zarvo {

Result<size_t> cli_install_method_variant_index(std::string_view name) {
  constexpr auto names = variant_names(CliInstallMethod{});
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return Error{unknown_variant_text(name, names.data(), names.size())};
}


template struct Codec<CliToolRecord>;
template struct Codec<CliToolManifestRecord>;
template struct Codec<CliEnvironmentRecord>;
template struct Codec<CliExecutionRecord>;
template struct Codec<CliEscalationRequestRecord>;
template struct Codec<CliVerificationRecord>;

}  // namespace zarvo
