// Parsing a runtime mode text, and the per-mode tool families and built-in
// tools.
#include "helpers/runtime_modes.h"

#include <array>
#include <string>
#include <utility>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr std::array<std::pair<std::string_view, RuntimeMode>, 15> kModeTexts = {{
    {"wander", RuntimeMode::Wander},
    {"chat", RuntimeMode::Chat},
    {"team", RuntimeMode::Chat},
    {"default", RuntimeMode::Chat},
    {"chatroom", RuntimeMode::Chat},
    {"manuscript-editor", RuntimeMode::ManuscriptEditor},
    {"manuscript_editor", RuntimeMode::ManuscriptEditor},
    {"image-generation", RuntimeMode::Generation},
    {"image_generation", RuntimeMode::Generation},
    {"video-generation", RuntimeMode::Generation},
    {"video_generation", RuntimeMode::Generation},
    {"knowledge", RuntimeMode::Knowledge},
    {"torvane", RuntimeMode::Torvane},
    {"background-maintenance", RuntimeMode::BackgroundMaintenance},
    {"diagnostics", RuntimeMode::Diagnostics},
}};

// Every mode text is ASCII, so a full Unicode lower-casing can only make a
// text equal to one of them where each character lower-cases to ASCII: the
// ASCII letters, and U+212A KELVIN SIGN, whose lower case is "k". Every other
// non-ASCII character lower-cases to non-ASCII text, which matches nothing;
// such a text gets no key. This gives the same answers as lower-casing the
// whole text without carrying a Unicode case table.
std::optional<std::string> lower_ascii_mode_key(std::string_view text) {
  constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
  std::string key;
  key.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      key.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte));
      ++i;
    } else if (text.substr(i, kKelvinSign.size()) == kKelvinSign) {
      key.push_back('k');
      i += kKelvinSign.size();
    } else {
      return std::nullopt;
    }
  }
  return key;
}

}  // namespace

std::optional<RuntimeMode> parse_skill_runtime_mode(std::string_view text) {
  const auto key = lower_ascii_mode_key(trim_view(text));
  if (!key) return std::nullopt;
  for (const auto& [mode_text, mode] : kModeTexts)
    if (*key == mode_text) return mode;
  return std::nullopt;
}

RuntimeMode parse_runtime_mode(std::string_view text) {
  return parse_skill_runtime_mode(text).value_or(RuntimeMode::Chat);
}

std::span<const std::string_view> mode_tool_families(RuntimeMode mode) {
  static constexpr std::array<std::string_view, 1> kResource = {"resource"};
  static constexpr std::array<std::string_view, 3> kAll = {"shell", "resource", "workflow"};
  static constexpr std::array<std::string_view, 1> kWorkflow = {"workflow"};
  static constexpr std::array<std::string_view, 2> kNoShell = {"resource", "workflow"};
  static constexpr std::array<std::string_view, 2> kNoResource = {"shell", "workflow"};
  switch (mode) {
    case RuntimeMode::Wander: return kResource;
    case RuntimeMode::ManuscriptEditor: return kWorkflow;
    case RuntimeMode::Torvane: return kNoShell;
    case RuntimeMode::BackgroundMaintenance: return kNoResource;
    case RuntimeMode::Chat:
    case RuntimeMode::Generation:
    case RuntimeMode::Knowledge:
    case RuntimeMode::Diagnostics: return kAll;
  }
  return kAll;
}

std::span<const std::string_view> mode_builtin_tools(RuntimeMode mode) {
  static constexpr std::array<std::string_view, 3> kReadOnly = {"Read", "List", "Search"};
  static constexpr std::array<std::string_view, 6> kAll = {"Read", "List", "Search", "Write", "Operate", "shell"};
  static constexpr std::array<std::string_view, 1> kWriteOnly = {"Write"};
  static constexpr std::array<std::string_view, 5> kNoWrite = {"Read", "List", "Search", "Operate", "shell"};
  static constexpr std::array<std::string_view, 5> kNoShell = {"Read", "List", "Search", "Write", "Operate"};
  switch (mode) {
    case RuntimeMode::Wander: return kReadOnly;
    case RuntimeMode::ManuscriptEditor: return kWriteOnly;
    case RuntimeMode::Generation:
    case RuntimeMode::Knowledge:
    case RuntimeMode::BackgroundMaintenance: return kNoWrite;
    case RuntimeMode::Torvane: return kNoShell;
    case RuntimeMode::Chat:
    case RuntimeMode::Diagnostics: return kAll;
  }
  return kAll;
}

}  // namespace zarvo
