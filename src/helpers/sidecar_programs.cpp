// Sidecar program lookup.
#include "helpers/sidecar_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/paths.h"
#include "helpers/program_places.h"
#include "helpers/prompt_resources.h"

namespace zarvo {

namespace {

bool is_executable_file(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::string_view build_target_triple() {
#if defined(__x86_64__)
  return "x86_64-unknown-linux-gnu";
#elif defined(__aarch64__)
  return "aarch64-unknown-linux-gnu";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64gc-unknown-linux-gnu";
#else
  return "unknown-unknown-linux-gnu";
#endif
}

std::vector<std::string> sidecar_candidates(std::string_view name) {
  std::string n(name), t(build_target_triple());
  return {"binaries/" + n + "-" + t, n + "-" + t, "binaries/" + n, n};
}

Result<std::filesystem::path> find_program_on_path(std::string_view path_env, std::string_view name) {
  if (path_env.empty()) return Error{std::string(name) + " is not available", ErrorKind::NotFound};
  ZARVO_TRY_ASSIGN(std::string found, named_program_path(path_env, name));
  return std::filesystem::path(found);
}

Result<std::filesystem::path> resolve_sidecar_binary_in(const std::optional<std::filesystem::path>& resource_dir,
                                                        const std::filesystem::path& source_dir,
                                                        const std::optional<std::string>& path_env,
                                                        std::string_view name) {
  auto candidates = sidecar_candidates(name);
  if (resource_dir) {
    for (const auto& c : candidates)
      if (is_executable_file(*resource_dir / c)) return *resource_dir / c;
  }
  for (const auto& c : candidates)
    if (is_executable_file(source_dir / c)) return source_dir / c;
  if (path_env) {
    Result<std::filesystem::path> found = find_program_on_path(*path_env, name);
    if (found || found.error_kind() == ErrorKind::Refused) return found;
  }
  return Error{std::string(name) + " binary is not bundled for " + std::string(build_target_triple()) +
               " and was not found in PATH"};
}

Result<std::filesystem::path> resolve_sidecar_binary(std::string_view name) {
  std::optional<std::filesystem::path> resources;
  std::filesystem::path exe = executable_dir();
  if (!exe.empty()) resources = exe / "resources";
  const char* path = std::getenv("PATH");
  return resolve_sidecar_binary_in(resources, source_resources_dir(),
                                   path ? std::optional<std::string>(path) : std::nullopt, name);
}

Result<std::string> resolve_ffmpeg_path() {
  ZARVO_TRY_ASSIGN(std::filesystem::path p, resolve_sidecar_binary("ffmpeg"));
  return p.string();
}

Status remove_rendered_pages_folder(const std::vector<std::filesystem::path>& pages) {
  if (pages.empty() || !pages.front().has_parent_path()) return ok_status();
  std::error_code ec;
  std::filesystem::remove_all(pages.front().parent_path(), ec);
  if (ec) return Error{io_error_text(ec)};
  return ok_status();
}

}  // namespace zarvo
