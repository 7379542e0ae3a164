// Masking secret texts for display.
#include "helpers/secret_mask.h"

#include <utility>
#include <vector>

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

bool is_secret_member_name(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c == '_' || c == '-' || c == ' ') continue;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (folded == "key" || folded == "authorization" || folded == "cookie") return true;
  if (folded.find("password") != std::string::npos) return true;
  for (std::string_view end : {"apikey", "accesskey", "secretkey", "privatekey", "token", "secret"})
    if (ends_with(folded, end)) return true;
  return false;
}

namespace {

bool is_blank_text(const Json& value) {
  return value.is_string() && trim_text(value.get_ref<const std::string&>()).empty();
}

// The element of `stored` that stands where `element` stands at `index`.
const Json* counterpart_element(const Json& stored, const Json& element, size_t index) {
  if (!stored.is_array()) return nullptr;
  auto id_of = [](const Json& item) -> const std::string* {
    if (!item.is_object()) return nullptr;
    auto it = item.find("id");
    return it != item.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  if (const std::string* id = id_of(element)) {
    for (const Json& candidate : stored) {
      const std::string* other = id_of(candidate);
      if (other && *other == *id) return &candidate;
    }
    return nullptr;
  }
  if (index < stored.size() && !id_of(stored[index])) return &stored[index];
  return nullptr;
}

}  // namespace

bool mask_secret_members(Json& value) {
  bool masked = false;
  std::vector<Json*> open{&value};
  while (!open.empty()) {
    Json* at = open.back();
    open.pop_back();
    if (at->is_array()) {
      for (Json& element : *at) open.push_back(&element);
      continue;
    }
    if (!at->is_object()) continue;
    for (auto it = at->begin(); it != at->end(); ++it) {
      if (it->is_string()) {
        if (is_secret_member_name(it.key()) && !is_blank_text(*it) && !is_masked_secret(*it)) {
          *it = mask_secret_text(it->get_ref<const std::string&>());
          masked = true;
        }
      } else if (it->is_structured()) {
        open.push_back(&*it);
      }
    }
  }
  return masked;
}

bool restore_secret_members(Json& incoming, const Json& stored) {
  bool changed = false;
  // Each open container of `incoming` with the one at its place in `stored`
  // (none when `stored` has nothing there).
  std::vector<std::pair<Json*, const Json*>> open{{&incoming, &stored}};
  while (!open.empty()) {
    auto [at, there] = open.back();
    open.pop_back();
    if (at->is_array()) {
      for (size_t i = 0; i < at->size(); ++i) {
        Json& element = (*at)[i];
        if (element.is_structured())
          open.emplace_back(&element, there ? counterpart_element(*there, element, i) : nullptr);
      }
      continue;
    }
    if (!at->is_object()) continue;
    for (auto it = at->begin(); it != at->end();) {
      const Json* kept = nullptr;
      if (there && there->is_object()) {
        auto found = there->find(it.key());
        if (found != there->end()) kept = &*found;
      }
      if (is_secret_member_name(it.key()) && is_masked_secret(*it)) {
        changed = true;
        if (kept && kept->is_string()) {
          *it = *kept;
        } else {
          it = at->erase(it);
          continue;
        }
      } else if (it->is_structured()) {
        open.emplace_back(&*it, kept);
      }
      ++it;
    }
  }
  return changed;
}

}  // namespace zarvo
