// Masking secret texts for display.
#include "helpers/secret_mask.h"

#include "helpers/text_basics.h"

namespace zarvo {

bool is_masked_secret(const Json& value) {
  return value.is_string() && starts_with(value.get_ref<const std::string&>(), kMaskedSecretPrefix);
}

std::string mask_secret_text(std::string_view secret) {
  std::string text = trim_text(secret);
  std::string out(kMaskedSecretPrefix);
  // The last four characters tell keys apart on screen when the key is long
  // enough that they give nothing useful away.
  if (text.size() >= 16) out += text.substr(text.size() - 4);
  return out;
}

}  // namespace zarvo
