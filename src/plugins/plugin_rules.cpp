// The plugin vocabulary and the shared checks (see plugin_rules.h).
#include "plugins/plugin_rules.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/value_excerpt.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

constexpr auto kCapabilities = std::to_array<std::string_view>({
    "ui.home",
    "knowledge.read",
    "manuscripts.read",
    "media.read",
    "assets.read",
    "subjects.read",
    "ai.skill",
    "mcp.server",
    "media.import",
    "app.connector",
    "media.process",
    "export.create",
    "cover.template",
    "audio.processor",
    "pluginData.read",
    "knowledge.import",
    "pluginData.write",
    "ui.settingsPanel",
    "video.exportPreset",
    "video.effectPreset",
    "editor.read.current",
    "editor.write.current",
    "subtitle.stylePreset",
    "ui.manuscriptSidebar",
    "network.request.scoped",
    "ui.videoInspectorPanel",
    "manuscripts.write.current",
});

struct SourceFamily {
  std::string_view family;
  std::array<std::string_view, 3> sources;
  std::array<std::string_view, 2> capabilities;  // the second may be empty
};

constexpr auto kSourceFamilies = std::to_array<SourceFamily>({
    {"media", {"media.recent", "media.assets", "media.count"}, {"media.read", ""}},
    {"subjects", {"subjects.list", "subjects.recent", "subjects.count"}, {"subjects.read", "assets.read"}},
    {"knowledge", {"knowledge.items", "knowledge.recent", "knowledge.count"}, {"knowledge.read", ""}},
    {"manuscripts", {"manuscripts.tree", "manuscripts.count", "manuscripts.recent"}, {"manuscripts.read", ""}},
});

const SourceFamily* source_family(std::string_view source) {
  for (const auto& family : kSourceFamilies) {
    if (std::find(family.sources.begin(), family.sources.end(), source) != family.sources.end()) return &family;
  }
  return nullptr;
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool all_chars_in(std::string_view text, std::string_view extra) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return is_ascii_alnum(c) || extra.find(c) != std::string_view::npos; });
}


}  // namespace

bool is_known_plugin_capability(std::string_view name) {
  return std::find(kCapabilities.begin(), kCapabilities.end(), name) != kCapabilities.end();
}

bool is_plugin_data_source(std::string_view name) { return source_family(name) != nullptr; }

std::vector<std::string_view> plugin_data_source_capabilities(std::string_view source) {
  std::vector<std::string_view> out;
  if (const SourceFamily* family = source_family(source)) {
    for (std::string_view capability : family->capabilities) {
      if (!capability.empty()) out.push_back(capability);
    }
  }
  return out;
}

size_t collapsed_char_count(std::string_view text) {
  size_t count = 0;
  bool pending_gap = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t len = 0;
    if (is_space_char_at(text, pos, len)) {
      pending_gap = count > 0;
    } else {
      if (pending_gap) ++count;
      pending_gap = false;
      ++count;
    }
    pos += len;
  }
  return count;
}

Status validate_plugin_identifier(std::string_view value, std::string_view label) {
  if (is_blank(value)) return make_error(std::string(label) + " must not be empty");
  if (!all_chars_in(value, "-_")) {
    return make_error(std::string(label) + " only allows ASCII letters, digits, `-`, and `_`");
  }
  return ok_status();
}

Status validate_plugin_version(std::string_view version) {
  std::string_view trimmed = trim_view(version);
  if (trimmed.empty()) return make_error("version must not be empty");
  if (trimmed == "." || trimmed == "..") return make_error("version must not be `.` or `..`");
  if (!all_chars_in(version, ".+-_")) {
    return make_error("version only allows ASCII letters, digits, `.`, `+`, `-`, and `_`");
  }
  return ok_status();
}

Status validate_plugin_network_host(std::string_view host) {
  std::string_view trimmed = trim_view(host);
  if (trimmed.empty()) return make_error("network host must not be empty");
  // Letters, digits, '-' and '.' only: no scheme, path, wildcard, port or user.
  if (!all_chars_in(trimmed, "-.")) return make_error("invalid network host " + backquoted(trimmed));
  return ok_status();
}

Result<std::optional<std::filesystem::path>> resolve_plugin_relative_path(const std::filesystem::path& root,
                                                                          std::string_view label,
                                                                          const std::optional<std::string>& text) {
  using Answer = std::optional<std::filesystem::path>;
  if (!text) return Answer{};
  std::string_view value = trim_view(*text);
  if (value.empty()) return Answer{};
  std::string prefix(label);
  if (!starts_with(value, "./")) return make_error(prefix + " path must start with `./`");
  if (value == "./") return make_error(prefix + " path must not be `./`");
  std::string_view rest = value.substr(2);
  // A rest that starts at the file system's root, or with another "./", does
  // not stay below the plugin root as written.
  if (starts_with(rest, "/") || rest == "." || starts_with(rest, "./")) {
    return make_error(prefix + " path must stay inside the plugin root");
  }
  std::filesystem::path joined = root;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view component = rest.substr(start, end - start);
    if (component == "..") return make_error(prefix + " path must not contain `..`");
    if (!component.empty() && component != ".") joined /= std::string(component);
    start = end + 1;
  }
  return Answer{std::move(joined)};
}

Status validate_default_prompt(const Json& value) {
  if (value.is_null()) return ok_status();
  std::vector<std::string> prompts;
  if (value.is_array()) {
    if (value.size() > 3) return make_error("interface.defaultPrompt supports at most 3 prompts");
    for (const Json& entry : value) {
      if (!entry.is_string()) return make_error("interface.defaultPrompt entries must be strings");
      prompts.push_back(entry.get<std::string>());
    }
  } else if (value.is_string()) {
    prompts.push_back(value.get<std::string>());
  } else {
    return make_error("interface.defaultPrompt must be a string or string array");
  }
  for (const std::string& prompt : prompts) {
    size_t count = collapsed_char_count(prompt);
    if (count == 0) return make_error("interface.defaultPrompt entries must not be empty");
    if (count > 128) return make_error("interface.defaultPrompt entries must be at most 128 chars");
  }
  return ok_status();
}

Status validate_home_text(std::string_view label, std::string_view text, size_t max_chars) {
  size_t count = collapsed_char_count(text);
  if (count == 0) return make_error(std::string(label) + " must not be empty");
  if (count > max_chars) {
    return make_error(std::string(label) + " must be at most " + std::to_string(max_chars) + " chars");
  }
  return ok_status();
}

}  // namespace zarvo
