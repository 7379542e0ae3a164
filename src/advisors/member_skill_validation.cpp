// The package check.
#include "advisors/member_skill_validation.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "advisors/member_skill_package.h"
#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "helpers/tool_family.h"
#include "json/json_parse.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJsonFiles[] = {"member.json", "persona.json", "retrieval_scope.json", "tool_policy.json",
                                           "workflow.json"};

// The text of `inner` as the check reads it: the file's, none when it is
// missing or cannot be read (a link in its place included).
std::optional<std::string> package_text(const HeldFolder& package, const fs::path& inner) {
  Result<std::optional<std::string>> text = package.read_file(inner, kMemberSkillFileBytes);
  return text.ok() ? std::move(text).value() : std::nullopt;
}

}  // namespace

Json validate_member_skill_package(const fs::path& folder) {
  // Every file is looked at and read beneath the package folder held: a link
  // at a file's name is a missing file, never followed.
  const HeldFolder package = held_member_skill_folder(folder);
  Json missing = Json::array();
  for (std::string_view name : kMemberSkillPackageFiles)
    if (!package.is_file(name)) missing.push_back(name);

  Json invalid_json = Json::array();
  std::map<std::string, Json, std::less<>> parsed;
  for (std::string_view name : kJsonFiles) {
    if (!package.is_file(name)) continue;
    auto text = package.read_file(name, kMemberSkillFileBytes);
    if (!text.ok() || !*text) {
      invalid_json.push_back(Json{{"error", text.ok() ? "文件不存在" : text.error()}, {"file", name}});
      continue;
    }
    auto value = parse_bounded_json(**text);
    if (!value.ok()) {
      invalid_json.push_back(Json{{"error", value.error()}, {"file", name}});
      continue;
    }
    parsed.emplace(std::string(name), std::move(*value));
  }

  int64_t heuristics = 0;
  Json invalid_heuristics = Json::array();
  if (auto text = package_text(package, "heuristics.jsonl")) {
    size_t start = 0, number = 0;
    const std::string& t = *text;
    while (start <= t.size()) {
      size_t end = t.find('\n', start);
      if (end == std::string::npos) end = t.size();
      ++number;
      std::string_view line = trim_view(std::string_view(t).substr(start, end - start));
      start = end + 1;
      if (line.empty()) continue;
      auto value = parse_bounded_json(line);
      if (value.ok()) ++heuristics;
      else invalid_heuristics.push_back(Json{{"error", value.error()}, {"line", number}});
    }
  }

  std::set<std::string> tools;
  if (auto policy = parsed.find("tool_policy.json"); policy != parsed.end() && policy->second.is_object()) {
    auto allowed = policy->second.find("allowedTools");
    if (allowed != policy->second.end() && allowed->is_array())
      for (const Json& tool : *allowed)
        if (tool.is_string()) tools.insert(canonical_tool_family(tool.get<std::string>()));
  }
  bool tool_policy_valid = tools.count("resource") > 0;

  int64_t evidence_chars = 0;
  if (auto text = package_text(package, fs::path("references") / "knowledge-evidence.md"))
    evidence_chars = static_cast<int64_t>(text_char_count(*text));

  bool valid =
      missing.empty() && invalid_json.empty() && invalid_heuristics.empty() && heuristics > 0 && tool_policy_valid;
  return Json{{"canonicalAllowedTools", Json(std::vector<std::string>(tools.begin(), tools.end()))},
              {"heuristicsCount", heuristics},
              {"invalidHeuristics", invalid_heuristics},
              {"invalidJson", invalid_json},
              {"knowledgeEvidenceChars", evidence_chars},
              {"missingFiles", missing},
              {"toolPolicyValid", tool_policy_valid},
              {"valid", valid}};
}

}  // namespace zarvo
