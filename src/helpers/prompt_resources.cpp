// Resource folders and prompt templates.
#include "helpers/prompt_resources.h"

#include <algorithm>

#include "helpers/file_utils.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

void add_unique(std::vector<fs::path>& list, const fs::path& p) {
  if (std::find_if(list.begin(), list.end(), [&](const fs::path& q) { return q.native() == p.native(); }) == list.end())
    list.push_back(p);
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return {};
  return exe.parent_path();
}

fs::path source_resources_dir() { return fs::path(ZARVO_SOURCE_DIR) / "resources"; }

fs::path installed_resources_dir_for(const fs::path& exe_dir) {
  if (exe_dir.empty()) return {};
  return (exe_dir / ZARVO_INSTALLED_RESOURCES).lexically_normal();
}

fs::path program_resources_dir() {
  fs::path installed = installed_resources_dir_for(executable_dir());
  if (!installed.empty() && is_dir(installed)) return installed;
  return source_resources_dir();
}

std::vector<fs::path> resource_roots_for(const fs::path& exe_dir) {
  std::vector<fs::path> roots;
  if (exe_dir.empty()) return roots;
  for (const fs::path& p : {exe_dir, exe_dir / "resources", exe_dir / "_up_", exe_dir / "_up_" / "resources"})
    add_unique(roots, p);
  return roots;
}

std::vector<fs::path> prompt_resource_dirs_for(const std::vector<fs::path>& roots, const fs::path& source_dir) {
  std::vector<fs::path> dirs;
  for (const auto& r : roots) {
    if (is_dir(r / "library")) add_unique(dirs, r / "library");
    if (is_dir(r / "prompts" / "library")) add_unique(dirs, r / "prompts" / "library");
  }
  fs::path source = source_dir / "prompts" / "library";
  if (is_dir(source)) add_unique(dirs, source);
  if (dirs.empty()) dirs.push_back(source);
  return dirs;
}

std::vector<fs::path> prompt_resource_dirs() {
  return prompt_resource_dirs_for(resource_roots_for(executable_dir()), program_resources_dir());
}

std::optional<std::string> read_prompt_resource_in(const std::vector<fs::path>& dirs, std::string_view name) {
  for (const auto& dir : dirs) {
    auto text = read_utf8_file(dir / std::string(name));
    if (!text) continue;
    std::string trimmed = trim_text(*text);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

std::optional<std::string> read_prompt_resource(std::string_view name) {
  return read_prompt_resource_in(prompt_resource_dirs(), name);
}

std::string prompt_text_or_fallback(std::string_view name, std::string_view fallback) {
  if (auto text = read_prompt_resource(name)) return *text;
  return trim_text(fallback);
}

std::string render_prompt_template(std::string_view tmpl,
                                   const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Filled lists can make the text tens of megabytes: a placeholder found a
  // few times is filled in place (the text after it moves, the text before
  // it stays), one found more often by making the text anew once.
  constexpr size_t kFilledInPlace = 8;
  size_t room = tmpl.size();
  for (const auto& pair : pairs) room += pair.second.size();
  std::string out;
  out.reserve(room);
  out.assign(tmpl);
  for (const auto& [key, value] : pairs)
    for (const std::string& placeholder : {"{{" + key + "}}", "{" + key + "}"}) {
      size_t found = 0;
      for (size_t at = out.find(placeholder); at != std::string::npos && found <= kFilledInPlace;
           at = out.find(placeholder, at + placeholder.size()))
        ++found;
      if (found > kFilledInPlace) {
        out = replace_all(out, placeholder, value);
        continue;
      }
      for (size_t at = found ? out.find(placeholder) : std::string::npos; at != std::string::npos;
           at = out.find(placeholder, at + value.size()))
        out.replace(at, placeholder.size(), value);
    }
  return out;
}

std::vector<fs::path> builtin_skill_dirs_for(const std::vector<fs::path>& roots, const fs::path& source_dir) {
  std::vector<fs::path> dirs;
  for (const auto& r : roots)
    if (is_dir(r / "builtin-skills")) add_unique(dirs, r / "builtin-skills");
  fs::path source = source_dir / "builtin-skills";
  if (is_dir(source)) {
    std::error_code ec;
    bool known = std::any_of(dirs.begin(), dirs.end(),
                             [&](const fs::path& d) { return d == source || fs::equivalent(d, source, ec); });
    if (!known) dirs.push_back(source);
  }
  if (dirs.empty()) dirs.push_back(source);
  return dirs;
}

std::vector<fs::path> locate_builtin_skills_dir() {
  return builtin_skill_dirs_for(resource_roots_for(executable_dir()), program_resources_dir());
}

fs::path builtin_skills_dir() { return locate_builtin_skills_dir().front(); }

HostEnvironment current_host_environment() { return HostEnvironment{"linux", "posix", "/", "bash", "", "lf"}; }

std::string host_environment_prompt(const HostEnvironment& host) {
  return "- Host OS: " + host.host_os + "\n- Path style: " + host.path_style +
         "\n- Path separator: " + host.path_separator + "\n- Preferred shell syntax hint: " + host.shell_hint +
         "\n- Executable suffix: " + (host.exe_suffix.empty() ? std::string("(none)") : host.exe_suffix) +
         "\n- Default line ending: " + host.line_ending +
         "\n- When suggesting manual file paths or shell examples, prefer the host OS format unless a tool contract "
         "explicitly requires normalized logical paths.";
}

}  // namespace zarvo
