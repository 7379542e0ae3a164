// Tool lookup on Linux: PATH entries are separated by ":", a command is a
// path only when it holds "/", and a candidate is the name itself; only a
// regular file that may be executed counts.
#include "cli_runtime/detector.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app_state/store_lists.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/sandbox_read_paths.h"
#include "helpers/child_process.h"
#include "helpers/json_members.h"
#include "helpers/passed_variables.h"
#include "helpers/sandboxed_child.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr size_t kPreviewCount = 12;
constexpr size_t kVersionChars = 240;
constexpr auto kProbeTimeLimit = std::chrono::seconds(10);
constexpr size_t kProbeOutputLimit = 1024 * 1024;
constexpr uint64_t kMaxDiscovered = 500;

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> first_entries(const std::vector<std::string>& list) {
  return {list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kPreviewCount))};
}

bool listed(const std::vector<std::string>* list, const std::string& text) {
  return list && std::find(list->begin(), list->end(), text) != list->end();
}

std::string join_path(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

bool safe_probe_command(const std::string& command) {
  if (command.empty()) return false;
  return std::all_of(command.begin(), command.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '_';
  });
}

}  // namespace

CommandLookup lookup_command(const std::string& command, const CliVariables& vars,
                             const std::vector<std::string>* managed_folders) {
  const DetectionSearchDirs dirs = detection_search_dirs(vars);
  CommandLookup out;
  out.effective_path_preview = first_entries(dirs.search);
  out.searched_path_entries_count = dirs.search.size();
  const std::string name = trim_text(command);
  if (name.empty()) return out;
  if (name.find('/') != std::string::npos) {
    out.resolved_from = CliToolResolutionSource::kExplicitPath;
    if (is_executable_file(name)) out.resolved_path = name;
    return out;
  }
  for (const auto& folder : dirs.search) {
    const std::string candidate = join_path(folder, name);
    if (!is_executable_file(candidate)) continue;
    out.resolved_path = candidate;
    if (listed(managed_folders, folder)) out.resolved_from = CliToolResolutionSource::kManagedEnvironment;
    else if (listed(&dirs.extra_bin, folder)) out.resolved_from = CliToolResolutionSource::kExtraBinPath;
    else out.resolved_from = CliToolResolutionSource::kHostShellPath;
    return out;
  }
  return out;
}

std::optional<std::string> version_from_probe_output(const std::string& stdout_text, const std::string& stderr_text) {
  const std::string text = utf8_lossy(stdout_text) + "\n" + utf8_lossy(stderr_text);
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = trim_view(rest.substr(0, end));
    if (!line.empty()) return std::string(text_char_prefix(line, kVersionChars));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

Result<ToolProbeOutput> run_tool_probe(const std::string& file, const std::vector<std::string>& arguments,
                                       const CliVariables& vars, const std::vector<std::string>& listed) {
  ZARVO_TRY_ASSIGN(std::string bwrap, bwrap_program());
  SandboxView view;
  collect_program_read_paths(file, vars, "", view.read_paths);
  std::vector<std::string> argv{file};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcessRequest request;
  ZARVO_TRY_ASSIGN(SandboxedCommand sandboxed, sandboxed_command(bwrap, view, argv, request.spawn_options));
  request.argv = std::move(sandboxed.argv);
  // A probe starts from a run's passed variables, never this program's own
  // environment: a token of the program's never comes back as a version.
  CliVariables passed = vars;
  (void)keep_passed_variables(passed, listed, false, nullptr);
  request.inherit_env = false;
  for (const auto& [name, value] : passed) request.extra_env.push_back(name + "=" + value);
  request.time_limit = kProbeTimeLimit;
  request.stdout_limit = kProbeOutputLimit;
  request.stderr_limit = kProbeOutputLimit;
  request.spawn_options.no_core_dumps = true;
  ZARVO_TRY_ASSIGN(ChildProcessOutput ran, run_child_process(request));
  if (ran.timed_out) return make_error("probe did not finish within 10 s");
  if (auto failed = sandbox_failure_text(ran)) return make_error(*failed);
  return ToolProbeOutput{std::move(ran.stdout_bytes), std::move(ran.stderr_bytes)};
}

Result<std::optional<std::string>> run_version_probe(const std::string& file, const CliVariables& vars,
                                                     const std::vector<std::string>& listed) {
  std::optional<std::string> failure;
  bool any_ran = false;
  for (const char* argument : {"--version", "version", "-V"}) {
    auto ran = run_tool_probe(file, {argument}, vars, listed);
    if (!ran.ok()) {
      if (!failure) failure = ran.error();
      continue;
    }
    any_ran = true;
    if (auto version = version_from_probe_output(ran->stdout_bytes, ran->stderr_bytes)) return version;
  }
  if (!any_ran && failure) return make_error(*failure);
  return std::optional<std::string>();
}

std::string cli_tool_id_from_name(const std::string& command) {
  std::string id = "cli-tool-";
  for (char c : command) {
    if (c >= 'A' && c <= 'Z') id.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) id.push_back(c);
    else if (id.back() != '-') id.push_back('-');
  }
  while (id.back() == '-') id.pop_back();
  return id == "cli-tool" ? "cli-tool-unknown" : id;
}

CliToolRecord probe_tool_version(const std::string& command, const CliVariables& vars,
                                 const std::vector<std::string>* managed_folders, bool probe_version,
                                 const std::vector<std::string>& listed) {
  CommandLookup lookup = lookup_command(command, vars, managed_folders);
  CliToolRecord record;
  record.id = cli_tool_id_from_name(command);
  record.name = command;
  record.executable = command;
  record.resolved_path = lookup.resolved_path;
  record.resolved_from = lookup.resolved_from;
  std::optional<std::string> probe_error;
  if (probe_version && lookup.resolved_path) {
    auto probed = run_version_probe(*lookup.resolved_path, vars, listed);
    if (probed.ok()) record.version = std::move(*probed);
    else probe_error = probed.error();
  }
  record.health = lookup.resolved_path ? CliToolHealth::kReady : CliToolHealth::kMissing;
  record.last_checked_at = now_millis();
  record.effective_path_preview = std::move(lookup.effective_path_preview);
  record.searched_path_entries_count = lookup.searched_path_entries_count;
  record.metadata = Json{{"versionProbeSucceeded", record.version.has_value()}};
  if (probe_error) record.metadata["versionProbeError"] = *probe_error;
  return record;
}

CliToolRecord detect_cli_tool(const std::string& command, const CliVariables& vars,
                              const std::vector<std::string>* managed_folders, bool probe_version,
                              const std::optional<std::string>& shell_path, const std::vector<std::string>& listed) {
  CliToolRecord record = probe_tool_version(command, vars, managed_folders, probe_version, listed);
  const std::string trimmed = trim_text(command);
  std::optional<std::string> shell;
  if (shell_path && !trim_view(*shell_path).empty()) shell = trim_text(*shell_path);
  std::string skip_reason = !shell ? "host shell path unavailable"
                            : !safe_probe_command(trimmed)
                                ? "command is not safe for shell-native resolution probe"
                                : "shell-native resolution probe is not implemented on Linux";
  Json probe{{"shellPath", text_or_null(shell)},
             {"command", trimmed},
             {"exitCode", nullptr},
             {"stdout", ""},
             {"stderr", ""},
             {"resolvedPath", nullptr},
             {"resolvedKind", "probe_unavailable"},
             {"skipped", true},
             {"skipReason", skip_reason}};
  const Json* probe_error = find_member(record.metadata, "versionProbeError");
  Json metadata =
      Json{{"pathScan",
            Json{{"resolvedPath", text_or_null(record.resolved_path)},
                 {"resolvedFrom",
                  record.resolved_from ? cli_tool_resolution_source_to_value(*record.resolved_from) : Json(nullptr)}}},
           {"shellResolveProbe", std::move(probe)},
           {"versionProbeSucceeded", record.version.has_value()}};
  if (probe_error) metadata["versionProbeError"] = *probe_error;
  record.metadata = std::move(metadata);
  return record;
}

std::vector<CliToolRecord> discover_cli_tools(const CliVariables& vars, const std::optional<std::string>& query,
                                              uint64_t limit) {
  std::optional<std::string> wanted;
  if (query && !trim_view(*query).empty()) wanted = text_ascii_lower(trim_view(*query));
  limit = std::clamp<uint64_t>(limit, 1, kMaxDiscovered);
  const DetectionSearchDirs dirs = detection_search_dirs(vars);
  const std::vector<std::string> preview = first_entries(dirs.search);
  std::vector<CliToolRecord> out;
  std::set<std::string> names;
  for (const auto& folder : dirs.search) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string path = it->path().string();
      if (!is_executable_file(path)) continue;
      const std::string name = trim_text(it->path().filename().string());
      if (name.empty() || !is_valid_utf8(name)) continue;
      if (wanted && text_ascii_lower(name).find(*wanted) == std::string::npos) continue;
      if (!names.insert(name).second) continue;
      CliToolRecord record;
      record.id = cli_tool_id_from_name(name);
      record.name = name;
      record.executable = name;
      record.resolved_path = path;
      record.resolved_from = listed(&dirs.extra_bin, folder) ? CliToolResolutionSource::kExtraBinPath
                                                             : CliToolResolutionSource::kHostShellPath;
      record.health = CliToolHealth::kReady;
      record.last_checked_at = now_millis();
      record.effective_path_preview = preview;
      record.searched_path_entries_count = dirs.search.size();
      record.metadata = Json{{"discoveredBy", "path-enumeration"}, {"versionProbeSucceeded", false}};
      out.push_back(std::move(record));
      if (out.size() >= limit) return out;
    }
  }
  return out;
}

CliToolRecord store_cli_tool(AppStore& store, CliToolRecord record) {
  return put_cli_record_by_id(store_list<CliToolRecord>(store), std::move(record));
}

CliToolManifestRecord store_cli_manifest(AppStore& store, CliToolManifestRecord record) {
  auto& list = store_list<CliToolManifestRecord>(store);
  auto found = std::find_if(list.begin(), list.end(), [&](const CliToolManifestRecord& r) {
    return r.id == record.id || r.tool_id == record.tool_id;
  });
  if (found != list.end()) *found = record;
  else list.push_back(record);
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.tool_id < b.tool_id; });
  return record;
}

}  // namespace zarvo
