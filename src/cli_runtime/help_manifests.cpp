// Reading a help text: commands are read only inside a commands section,
// in the help's order, at most 24; a blank line after one ends the section.
#include "cli_runtime/help_manifests.h"

#include <regex>

#include "cli_runtime/detector.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

constexpr size_t kMaxCommands = 24;
constexpr size_t kExcerptLines = 12;
constexpr size_t kExcerptChars = 1200;

std::vector<std::string> help_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (true) {
    const size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

bool is_heading(const std::string& line) {
  const std::string lowered = text_ascii_lower(trim_view(line));
  return lowered == "commands:" || lowered == "subcommands:" || lowered == "available commands:" ||
         lowered == "available subcommands:";
}

}  // namespace

CliToolManifestRecord manifest_from_help_text(const std::string& help) {
  static const std::regex pattern(R"(^\s{0,4}([A-Za-z0-9][A-Za-z0-9:_\-\.]+)\s{2,}(.+?)\s*$)");
  CliToolManifestRecord manifest;
  const std::vector<std::string> lines = help_lines(help);
  bool in_section = false;
  for (const auto& line : lines) {
    if (trim_view(line).empty()) {
      if (in_section && !manifest.commands.empty()) break;
      continue;
    }
    if (is_heading(line)) {
      in_section = true;
      continue;
    }
    if (!in_section) continue;
    std::smatch match;
    if (std::regex_match(line, match, pattern)) {
      const std::string name = trim_text(match[1].str());
      const std::string lowered = text_ascii_lower(name);
      if (lowered == "options" || lowered == "usage") continue;
      manifest.commands.push_back({name, trim_text(match[2].str())});
      if (manifest.commands.size() >= kMaxCommands) break;
      continue;
    }
    if (manifest.commands.empty()) continue;
    if (line[0] == ' ' || line[0] == '\t') continue;
    break;
  }
  std::vector<std::string> first(lines.begin(),
                                 lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), kExcerptLines)));
  manifest.help_excerpt = std::string(text_char_prefix(join_texts(first, "\n"), kExcerptChars));
  const std::string lowered = text_ascii_lower(help);
  manifest.supports_json_output =
      lowered.find("--json") != std::string::npos || lowered.find(" json ") != std::string::npos ||
      lowered.find("json output") != std::string::npos || lowered.find("output json") != std::string::npos;
  manifest.preferred_parser = manifest.supports_json_output ? CliOutputParser::kJson : CliOutputParser::kText;
  return manifest;
}

std::optional<CliToolManifestRecord> introspect_cli_tool_manifest(const CliToolRecord& tool, const CliVariables& vars,
                                                                  const std::vector<std::string>& listed) {
  if (tool.health != CliToolHealth::kReady || !tool.resolved_path || is_blank(*tool.resolved_path)) return std::nullopt;
  std::optional<std::string> help;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"help"}, {"-h"}, {"help", "--all"}}) {
    auto ran = run_tool_probe(*tool.resolved_path, arguments, vars, listed);
    if (!ran.ok()) continue;
    std::string text =
        trim_text(trim_text(utf8_lossy(ran->stdout_bytes)) + "\n" + trim_text(utf8_lossy(ran->stderr_bytes)));
    if (!text.empty()) {
      help = std::move(text);
      break;
    }
  }
  if (!help) return std::nullopt;
  CliToolManifestRecord manifest = manifest_from_help_text(*help);
  const std::string prefix = "cli-tool-";
  manifest.id = "cli-manifest-" + (tool.id.rfind(prefix, 0) == 0 ? tool.id.substr(prefix.size()) : tool.id);
  manifest.tool_id = tool.id;
  manifest.tool_name = tool.name;
  manifest.version = tool.version;
  manifest.supports_version_flag = tool.version.has_value();
  manifest.generated_at = now_millis();
  return manifest;
}

}  // namespace zarvo
