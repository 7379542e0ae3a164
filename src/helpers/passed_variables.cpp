#include "helpers/passed_variables.h"

#include <algorithm>
#include <array>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 8> kBaseNames = {
    "PATH", "HOME", "LANG", "LANGUAGE", "TERM", "TZ", "ZARVO_CLI_ENVIRONMENT_ID", "ZARVO_CLI_ENVIRONMENT_ROOT"};

constexpr std::array<std::string_view, 5> kProxyNames = {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy",
                                                         "no_proxy"};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

}  // namespace

bool is_base_passed_variable(std::string_view name, bool network) {
  if (std::find(kBaseNames.begin(), kBaseNames.end(), name) != kBaseNames.end()) return true;
  if (name == "LC_ALL" || starts_with(name, "LC_")) return true;
  if (network) {
    for (std::string_view proxy : kProxyNames)
      if (same_ignoring_case(name, proxy)) return true;
  }
  return false;
}

std::vector<std::string> passed_variable_names(const Json& value) {
  std::vector<std::string> names;
  auto add = [&](std::string_view text) {
    std::string piece;
    auto flush = [&] {
      if (!piece.empty() && std::find(names.begin(), names.end(), piece) == names.end()) names.push_back(piece);
      piece.clear();
    };
    for (char c : text) {
      if (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == ';') flush();
      else piece.push_back(c);
    }
    flush();
  };
  if (value.is_string()) add(value.get_ref<const std::string&>());
  if (value.is_array())
    for (const Json& item : value)
      if (item.is_string()) add(item.get_ref<const std::string&>());
  return names;
}

std::vector<std::string> keep_passed_variables(std::map<std::string, std::string>& vars,
                                               const std::vector<std::string>& listed, bool network,
                                               const std::map<std::string, std::string>* own) {
  std::vector<std::string> dropped;
  for (auto it = vars.begin(); it != vars.end();) {
    const std::string& name = it->first;
    const bool kept = is_base_passed_variable(name, network) ||
                      std::find(listed.begin(), listed.end(), name) != listed.end() || (own && own->count(name) > 0);
    if (kept) {
      ++it;
      continue;
    }
    dropped.push_back(name);
    it = vars.erase(it);
  }
  return dropped;
}

}  // namespace zarvo
