// The file channel bodies.
#include "commands/file_ops/file_channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "commands/system/desktop_services.h"
#include "commands/system/file_dialogs.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/clipboard_image.h"
#include "file_refs/download_names.h"
#include "file_refs/file_confinement.h"
#include "file_refs/file_preview.h"
#include "file_refs/file_ref_log.h"
#include "file_refs/file_reference.h"
#include "file_refs/picked_target.h"
#include "file_refs/quiet_program.h"
#include "file_refs/workflow_assets.h"
#include "file_refs/zip_writer.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct FileSourceRequest {
  std::optional<std::string> source, default_name;
  static constexpr std::string_view record_name = "FileSourceRequest";
  static constexpr auto record_fields() {
    return std::tuple{field("source", &FileSourceRequest::source),
                      field("defaultName", &FileSourceRequest::default_name)};
  }
};

Json failure_answer(const std::string& error) { return Json{{"success", false}, {"error", error}}; }
Json item_failure(const std::string& error, const std::string& source) {
  return Json{{"success", false}, {"error", error}, {"source", source}};
}
Json canceled_answer() { return Json{{"success", false}, {"canceled", true}}; }

bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}
bool is_regular(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> utf8_file_name(const fs::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

// One element of `files`: its source unchanged (not trimmed), its wished name.
struct ExportItem {
  std::string source;
  std::optional<std::string> name;
};

ExportItem export_item(const Json& element) {
  ExportItem item;
  if (!element.is_object()) return item;
  if (auto it = element.find("source"); it != element.end() && it->is_string()) item.source = it->get<std::string>();
  if (auto it = element.find("name");
      it != element.end() && it->is_string() && !is_blank(it->get_ref<const std::string&>()))
    item.name = it->get<std::string>();
  return item;
}

const Json* files_of(const Json& payload) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find("files");
  return it != payload.end() && it->is_array() ? &*it : nullptr;
}

std::string fill_index(std::string_view pattern, size_t n) { return replace_all(pattern, "{}", std::to_string(n)); }

// Writes the elements into the archive. An early answer (an element that
// does not resolve or is no file) leaves the entries written before it.
struct ArchiveOutcome {
  size_t count = 0;
  std::optional<Json> answer;
};

Result<ArchiveOutcome> write_archive(AppState& state, ZipWriter& zip, const Json& files,
                                     std::string_view fallback_pattern, std::string_view item_operation) {
  ArchiveOutcome outcome;
  std::set<std::string> used;
  for (size_t i = 0; i < files.size(); ++i) {
    ExportItem item = export_item(files[i]);
    auto resolved = resolve_file_preview(state, item.source);
    if (!resolved.ok()) {
      outcome.answer = item_failure(resolved.error(), item.source);
      return outcome;
    }
    // What goes into the archive is the file opened and judged, read
    // through its descriptor, never the name again.
    auto opened = open_confined_file(state, *resolved);
    if (!opened.ok()) {
      outcome.answer = item_failure(is_regular(*resolved) ? opened.error() : std::string("只能下载文件"), item.source);
      return outcome;
    }
    std::string fallback = fill_index(fallback_pattern, i + 1);
    std::string wished = item.name ? *item.name : utf8_file_name(*resolved).value_or(fallback);
    std::string entry = unique_zip_entry_name(safe_download_name(wished, fallback), used);
    log_file_operation(state, item_operation,
                       Json{{"index", i},
                            {"sourceKind", classify_file_reference(item.source)},
                            {"source", shorten_for_log(item.source)},
                            {"resolvedPath", shorten_path_for_log(*resolved)},
                            {"entryName", entry},
                            {"sizeBytes", opened->size}});
    ZARVO_TRY_STATUS(zip.add_file(entry, opened_file_name(*opened)));
    ++outcome.count;
  }
  return outcome;
}

// Closes the archive whatever the loop answered, so the entries written
// before a failing element stay readable; the loop's failure comes first.
Result<ArchiveOutcome> closed_archive(ZipWriter& zip, Result<ArchiveOutcome> outcome) {
  Status closed = zip.close();
  if (!outcome.ok()) return outcome;
  ZARVO_TRY_STATUS(closed);
  return outcome;
}

// Copies a regular file's bytes into an open descriptor.
Status copy_into(const fs::path& source, int out) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return Error{errno_error_text(errno)};
  struct stat info {};
  Status status;
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) status = Error{errno_error_text(errno ? errno : EISDIR)};
  std::vector<char> buffer(64 * 1024);
  while (status.ok()) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) status = Error{errno_error_text(errno)};
    if (got <= 0) break;
    for (ssize_t done = 0; done < got && status.ok();) {
      ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) status = Error{errno_error_text(errno)};
      else done += put;
    }
  }
  ::close(in);
  if (status.ok() && ::fsync(out) != 0) status = Error{errno_error_text(errno)};
  return status;
}

// The copy written beside the picked name through a fresh temporary,
// renamed over it beneath the folder opened: a link put at the name since is
// replaced, never written through. A file there keeps its mode; a new one
// takes the source's.
Status write_picked_copy(const OpenedFile& source, const PickedTarget& place) {
  struct stat from {};
  if (::fstat(source.file.fd, &from) != 0) return Error{errno_error_text(errno)};
  const mode_t mode = place.there ? place.there->st_mode & 07777 : from.st_mode & 0777;
  ZARVO_TRY_ASSIGN(PickedTargetWrite write, begin_picked_target_write(place, mode));
  Status status = copy_into(opened_file_name(source), write.file.fd);
  if (status.ok() && place.there && ::fchmod(write.file.fd, mode) != 0) status = Error{errno_error_text(errno)};
  if (!status.ok()) {
    abandon_picked_target_write(place, write);
    return status;
  }
  return place_picked_target_write(place, write);
}

// The download's part given its name, or removed when it cannot be.
Result<fs::path> placed_or_removed(const fs::path& part, const std::string& name) {
  auto placed = place_download_part(part, name);
  if (!placed.ok()) ::unlink(part.c_str());
  return placed;
}

Result<Json> download_single(AppState& state, const Json& element, const fs::path& folder,
                             const std::string& default_name) {
  ExportItem item = export_item(element);
  auto resolved = resolve_file_preview(state, item.source);
  if (!resolved.ok()) return item_failure(resolved.error(), item.source);
  if (!is_regular(*resolved)) return item_failure("只能下载文件", item.source);
  // The copy is made from the file opened and judged, never the name again.
  auto opened = open_confined_file(state, *resolved);
  if (!opened.ok()) return item_failure(opened.error(), item.source);
  auto own_name = utf8_file_name(*resolved);
  std::string wished = item.name ? *item.name : own_name.value_or(default_name);
  std::string file_name = safe_download_name(wished, own_name.value_or("generated-asset"));
  ZARVO_TRY_ASSIGN(CreatedFile part, create_download_part(folder));
  Status copied = copy_into(opened_file_name(*opened), part.fd);
  ::close(part.fd);
  if (!copied.ok()) {
    ::unlink(part.path.c_str());
    return std::move(copied).take_error();
  }
  ZARVO_TRY_ASSIGN(const fs::path target, placed_or_removed(part.path, file_name));
  log_file_operation(state, "download-assets:single-done",
                     Json{{"sourceKind", classify_file_reference(item.source)},
                          {"source", shorten_for_log(item.source)},
                          {"resolvedPath", shorten_path_for_log(*resolved)},
                          {"target", shorten_path_for_log(target)},
                          {"targetExists", path_exists(target)}});
  return Json{{"success", true}, {"path", utf8_lossy(target.native())}, {"count", 1}};
}

Result<Json> download_archive(AppState& state, const Json& files, const fs::path& folder,
                              const std::string& default_name) {
  std::string archive_name = ends_with(text_ascii_lower(default_name), ".zip") ? default_name : default_name + ".zip";
  std::string file_name = safe_download_name(archive_name, "generated-assets.zip");
  ZARVO_TRY_ASSIGN(CreatedFile part, create_download_part(folder));
  ZipWriter zip = ZipWriter::adopt(part.fd);
  log_file_operation(state, "download-assets:zip-start",
                     Json{{"target", shorten_path_for_log(folder / file_name)}, {"requestedCount", files.size()}});
  auto written = closed_archive(zip, write_archive(state, zip, files, "asset-{}", "download-assets:zip-item"));
  if (!written.ok()) {
    ::unlink(part.path.c_str());
    return std::move(written).take_error();
  }
  // An archive that stopped at a bad element is whole up to it and is kept.
  ZARVO_TRY_ASSIGN(const fs::path target, placed_or_removed(part.path, file_name));
  const ArchiveOutcome& outcome = *written;
  if (outcome.answer) return *outcome.answer;
  log_file_operation(state, "download-assets:zip-done",
                     Json{{"target", shorten_path_for_log(target)},
                          {"count", outcome.count},
                          {"exists", path_exists(target)}});
  return Json{{"success", true}, {"path", utf8_lossy(target.native())}, {"count", outcome.count}};
}

}  // namespace

Result<Json> file_save_as(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<FileSourceRequest>(payload);
  auto resolved = resolve_file_preview(state, request.source.value_or(""));
  if (!resolved.ok()) return failure_answer(resolved.error());
  std::string proposed =
      request.default_name ? *request.default_name : utf8_file_name(*resolved).value_or("generated-asset");
  std::optional<fs::path> initial;
  if (resolved->has_parent_path()) initial = resolved->parent_path();
  ZARVO_TRY_ASSIGN(auto chosen, show_save_file_dialog("选择保存位置", proposed, initial));
  if (!chosen) return canceled_answer();
  fs::path target(*chosen);
  // The copy is made from the file opened and judged, never the name again.
  auto opened = open_confined_file(state, *resolved);
  if (!opened.ok()) return std::move(opened).take_error();
  // Where the person picked, resolved as the window's picks are: a link the
  // agent's commands left in the workspace at that name or on its way leads
  // the copy nowhere.
  ZARVO_TRY_ASSIGN(PickedTarget place, open_window_picked_target(state, target));
  ZARVO_TRY_STATUS(write_picked_copy(*opened, place));
  log_file_operation(state, "save-as:done",
                     Json{{"source", shorten_path_for_log(*resolved)},
                          {"target", shorten_path_for_log(target)},
                          {"sourceExists", path_exists(*resolved)},
                          {"targetExists", path_exists(target)}});
  return Json{{"success", true}, {"path", utf8_lossy(target.native())}};
}

Result<Json> file_save_zip(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<FileSourceRequest>(payload);
  std::string proposed = request.default_name.value_or("assets.zip");
  const Json* files = files_of(payload);
  if (!files) return Error{"file:save-zip requires files"};
  if (files->empty()) return failure_answer("没有可下载的文件");
  ZARVO_TRY_ASSIGN(auto chosen, show_save_file_dialog("选择压缩包保存位置", proposed, user_download_dir()));
  if (!chosen) return canceled_answer();
  fs::path target(*chosen);
  std::string extension = target.extension().native();
  if (extension.empty() || !is_zip_extension(std::string_view(extension).substr(1))) target.replace_extension("zip");
  log_file_operation(state, "save-zip:start",
                     Json{{"target", shorten_path_for_log(target)}, {"requestedCount", files->size()}});
  // Where the person picked, resolved as 另存为 resolves it; the archive is
  // written beside the name and renamed over it once whole.
  ZARVO_TRY_ASSIGN(PickedTarget place, open_window_picked_target(state, target));
  ZARVO_TRY_ASSIGN(PickedTargetWrite write,
                   begin_picked_target_write(place, place.there ? place.there->st_mode & 07777 : 0644));
  ZipWriter zip = ZipWriter::adopt(write.file.fd);
  write.file.fd = -1;
  auto written = closed_archive(zip, write_archive(state, zip, *files, "image-{}.png", "save-zip:item"));
  if (!written.ok()) {
    abandon_picked_target_write(place, write);
    return std::move(written).take_error();
  }
  // An archive that stopped at a bad element is whole up to it and is kept.
  ZARVO_TRY_STATUS(place_picked_target_write(place, write));
  const ArchiveOutcome& outcome = *written;
  if (outcome.answer) return *outcome.answer;
  log_file_operation(state, "save-zip:done",
                     Json{{"target", shorten_path_for_log(target)},
                          {"count", outcome.count},
                          {"exists", path_exists(target)}});
  return Json{{"success", true}, {"path", utf8_lossy(target.native())}, {"count", outcome.count}};
}

Result<Json> file_download_assets(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<FileSourceRequest>(payload);
  std::string default_name = request.default_name.value_or("generated-assets");
  const Json* files = files_of(payload);
  if (!files) return Error{"file:download-assets requires files"};
  if (files->empty()) return failure_answer("没有可下载的文件");
  ZARVO_TRY_ASSIGN(fs::path folder, download_folder());
  log_file_operation(state, "download-assets:start",
                     Json{{"downloadDir", shorten_path_for_log(folder)},
                          {"requestedCount", files->size()},
                          {"defaultName", default_name}});
  if (files->size() == 1) return download_single(state, files->front(), folder, default_name);
  return download_archive(state, *files, folder, default_name);
}

Result<Json> file_copy_image(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<FileSourceRequest>(payload);
  auto resolved = resolve_file_preview(state, request.source.value_or(""));
  if (!resolved.ok()) return failure_answer(resolved.error());
  // The picture is read from the file opened and judged, never the name again.
  ZARVO_TRY_ASSIGN(OpenedFile opened, open_confined_file(state, *resolved));
  ZARVO_TRY_STATUS(copy_image_to_clipboard(opened, *resolved, current_desktop_services().copy_clipboard_image));
  return Json{{"success", true}};
}

Result<Json> file_show_in_folder(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<FileSourceRequest>(payload);
  auto resolved = resolve_file_preview(state, request.source.value_or(""));
  if (!resolved.ok()) return failure_answer(resolved.error());
  fs::path folder = is_regular(*resolved) && resolved->has_parent_path() ? resolved->parent_path() : *resolved;
  // An argument list: the path never passes through a shell.
  ZARVO_TRY_ASSIGN(QuietExit exit, run_program_quietly({"xdg-open", folder.native()}));
  if (!exit.success()) return Error{"Launcher xdg-open failed with " + quiet_exit_text(exit)};
  return Json{{"success", true}};
}

Result<Json> file_preview_resolve(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<FileSourceRequest>(payload);
  auto preview = build_file_preview(state, request.source.value_or(""));
  if (!preview.ok()) return failure_answer(preview.error());
  return preview;
}

Result<Json> file_workflow_assets_materialize(AppState& state, const Json& payload) {
  return materialize_workflow_assets(state, payload);
}

}  // namespace zarvo
