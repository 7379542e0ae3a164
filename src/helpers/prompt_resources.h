// The resource folders that ship beside the executable (prompt templates,
// built-in skills), the reading and filling of prompt templates, and the
// host block that tells the model what machine it works on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo {

namespace fs = std::filesystem;

// The folder of the running executable (empty when it cannot be found).
fs::path executable_dir();
// The resources folder of the source tree this program was built from; it
// exists on the developer's machine only.
fs::path source_resources_dir();
// Where an installed program's resources are: "share/zarvo" of its prefix,
// found from the executable's folder (empty when that is unknown).
fs::path installed_resources_dir_for(const fs::path& exe_dir);
// The resources this program reads after the folders beside it: the
// installed ones when the program is installed (it never reads a checkout
// then), else the checkout's it was built from.
fs::path program_resources_dir();

// Folders that may hold resources, derived from the executable's folder E:
// E, E/resources, E/_up_, E/_up_/resources (no repeats; existence not checked).
std::vector<fs::path> resource_roots_for(const fs::path& exe_dir);

// Where templates are sought, in order; never empty.
std::vector<fs::path> prompt_resource_dirs_for(const std::vector<fs::path>& roots, const fs::path& source_dir);
std::vector<fs::path> prompt_resource_dirs();
std::optional<std::string> read_prompt_resource_in(const std::vector<fs::path>& dirs, std::string_view name);
// The trimmed template text; a blank copy hides nothing.
std::optional<std::string> read_prompt_resource(std::string_view name);
std::string prompt_text_or_fallback(std::string_view name, std::string_view fallback);
// Fills "{{key}}" then "{key}" for each pair in order.
std::string render_prompt_template(std::string_view tmpl,
                                   const std::vector<std::pair<std::string, std::string>>& pairs);

std::vector<fs::path> builtin_skill_dirs_for(const std::vector<fs::path>& roots, const fs::path& source_dir);
std::vector<fs::path> locate_builtin_skills_dir();
fs::path builtin_skills_dir();

struct HostEnvironment {
  std::string host_os;
  std::string path_style;
  std::string path_separator;
  std::string shell_hint;
  std::string exe_suffix;
  std::string line_ending;
};

// This host: "linux", "posix", "/", "bash", no suffix, "lf".
HostEnvironment current_host_environment();
std::string host_environment_prompt(const HostEnvironment& host);

}  // namespace zarvo
