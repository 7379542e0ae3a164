// Inputs of the skill actions: activating one skill, installing skills from a
// repository and uninstalling one.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

// "user" comes first in both scope lists.
constexpr std::string_view kSkillScopes[] = {"user", "workspace"};

constexpr SchemaRow kInvoke[] = {
    required_row(string_row("name", "Skill name to activate.")),
};

constexpr SchemaRow kUninstall[] = {
    required_row(string_row("name", "Skill name to uninstall.")),
    enum_row("scope", kSkillScopes, "Optional install scope to delete from. Defaults to the catalog record scope."),
};

constexpr SchemaRow kInstallFromRepo[] = {
    required_row(
        string_row("source", "GitHub repository URL, git URL, owner/repo shorthand, or local repository path.")),
    string_row("ref", "Optional branch, tag, or commit to install from."),
    string_row("path", "Optional repository-relative skill directory or bundle subdirectory."),
    array_row("paths", kStringItem, "Optional list of repository-relative skill directories or bundle subdirectories."),
    enum_row("scope", kSkillScopes,
             "Install into the user skill root by default, or into the current workspace skills directory."),
};

}  // namespace

Json skills_invoke_input_schema() { return build_input_schema(kInvoke); }

Json skills_uninstall_input_schema() {
  return build_input_schema(kUninstall, "Uninstall a user or workspace skill by deleting its managed skill directory.");
}

Json skills_install_from_repo_input_schema() {
  return build_input_schema(kInstallFromRepo, "Install one or more Codex-style skills from a repository.");
}

}  // namespace zarvo
