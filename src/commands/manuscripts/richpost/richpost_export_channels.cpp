// The rich-post export channels: the front end draws the pages and the card
// preview and hands them over as Base64; these channels choose the archive's
// path with the user, and store the archive, one image or the package's card
// preview. Every file is written beside its target and renamed into place, so
// a failed export leaves an earlier file as it was.
#include <sys/stat.h>

#include <system_error>

#include "app_state/package_folder.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "commands/manuscripts/richpost/richpost_package_check.h"
#include "manuscripts/richpost_pages/richpost_typography.h"
#include "commands/manuscripts/richpost_channels.h"
#include "commands/system/file_dialogs.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/picked_target.h"
#include "file_refs/zip_writer.h"
#include "helpers/json_members.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxExportEntries = 500;
constexpr uint64_t kMaxExportEntryBytes = uint64_t{64} << 20;
// The longest Base64 text whose bytes can stay within the limit.
constexpr uint64_t kMaxExportEntryText = (kMaxExportEntryBytes + 2) / 3 * 4;

std::string entry_text(size_t number, std::string_view what) {
  return "第 " + std::to_string(number) + " 个导出文件" + std::string(what);
}

// Standard Base64 with canonical padding, else with none at all; nothing
// else (no data-URL prefix, no white space) is taken. The second attempt's
// text explains a failure.
Result<std::string> decode_export_base64(std::string_view text) {
  auto padded = decode_base64_strict(text, true);
  if (padded.ok()) return padded;
  return decode_base64_strict(text, false);
}

// One file name in the archive's root: no folder, no way up.
bool is_plain_member_name(std::string_view name) {
  return name != "." && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The place the person picked (the archive's, a picture's beside it), its
// folder made where missing, opened as 另存为 opens its place: a link the
// agent's commands left in the workspace at the name or on its way is
// refused, one of the person's outside it followed.
Result<PickedTarget> picked_export_place(AppState& state, const fs::path& path) {
  if (path.has_parent_path()) ZARVO_TRY_STATUS(make_window_picked_folders(state, path.parent_path()));
  return open_window_picked_target(state, path);
}

Status write_export_entries(ZipWriter& zip, const Json& entries) {
  size_t number = 0;
  for (const Json& entry : entries) {
    ++number;
    auto name = json_non_empty_string(entry, "name");
    if (!name) return Error{entry_text(number, "缺少 name")};
    if (!is_plain_member_name(*name)) return Error{entry_text(number, "名称无效")};
    auto data = json_non_empty_string(entry, "dataBase64");
    if (!data) return Error{entry_text(number, "缺少 dataBase64")};
    if (data->size() > kMaxExportEntryText) return Error{entry_text(number, "超过 64 MiB")};
    ZARVO_TRY_ASSIGN(std::string bytes, decode_export_base64(*data));
    if (bytes.size() > kMaxExportEntryBytes) return Error{entry_text(number, "超过 64 MiB")};
    ZARVO_TRY_STATUS(zip.add_bytes(*name, bytes));
  }
  return ok_status();
}

// The archive is built in a temporary file beside the picked name, which
// replaces what is there only once every entry is in.
Status write_export_archive(const PickedTarget& place, const Json& entries) {
  ZARVO_TRY_ASSIGN(PickedTargetWrite write,
                   begin_picked_target_write(place, place.there ? place.there->st_mode & 07777 : 0644));
  ZipWriter zip = ZipWriter::adopt(write.file.fd);
  write.file.fd = -1;
  Status status = write_export_entries(zip, entries);
  Status closed = zip.close();
  if (status.ok()) status = closed;
  if (!status.ok()) {
    abandon_picked_target_write(place, write);
    return status;
  }
  return place_picked_target_write(place, write);
}

}  // namespace

Result<Json> manuscripts_pick_richpost_export_path(AppState& state, const Json& payload) {
  const std::string path = first_payload_text(payload, {"filePath"}).value_or("");
  ZARVO_TRY_ASSIGN(RichpostPackageCheck package,
                   check_richpost_package(state, path, "Only richpost packages support image export"));
  if (package.refusal) return *package.refusal;
  std::optional<fs::path> downloads = xdg_user_dir("DOWNLOAD");
  std::error_code ec;
  // The person's download folder, else the package's own export folder made
  // beneath the package held (no link followed on the way).
  if (downloads) fs::create_directories(*downloads, ec);
  else (void)held_package(package.package).make_folders(fs::path("exports") / "xiaohongshu");
  const fs::path folder = downloads.value_or(package.folder / "exports" / "xiaohongshu");
  auto name = richpost_package_utf8_name(package.folder);
  const std::string slug = name ? path_to_slug(*name) : "zarvo-richpost";
  const std::string proposed = slug + "-" + now_millis_text() + ".zip";
  ZARVO_TRY_ASSIGN(auto chosen, show_save_file_dialog("选择导出压缩包位置", proposed, folder));
  if (!chosen) return Json{{"success", true}, {"canceled", true}};
  return Json{{"success", true},
              {"canceled", false},
              {"path", with_export_extension(fs::path(*chosen), "zip").string()}};
}

Result<Json> manuscripts_save_richpost_export_archive(AppState& state, const Json& payload) {
  auto output = first_payload_text(payload, {"outputPath"});
  if (!output) return manuscript_refusal("outputPath is required");
  const Json* entries = find_member(payload, "entries");
  if (entries == nullptr || !entries->is_array() || entries->empty()) return manuscript_refusal("entries is required");
  if (entries->size() > kMaxExportEntries) return Error{"一次最多导出 500 个文件"};
  const fs::path target = with_export_extension(fs::path(*output), "zip");
  ZARVO_TRY_ASSIGN(PickedTarget place, picked_export_place(state, target));
  ZARVO_TRY_STATUS(write_export_archive(place, *entries));
  return Json{{"success", true}, {"path", target.string()}, {"entryCount", entries->size()}};
}

Result<Json> manuscripts_save_richpost_export_image(AppState& state, const Json& payload) {
  auto output = first_payload_text(payload, {"outputPath"});
  if (!output) return manuscript_refusal("outputPath is required");
  auto data = first_payload_text(payload, {"dataBase64"});
  if (!data) return manuscript_refusal("dataBase64 is required");
  ZARVO_TRY_ASSIGN(std::string bytes, decode_export_base64(*data));
  const fs::path target(*output);
  ZARVO_TRY_ASSIGN(PickedTarget place, picked_export_place(state, target));
  ZARVO_TRY_STATUS(write_picked_target_bytes(place, bytes));
  return Json{{"success", true}, {"path", *output}};
}

Result<Json> manuscripts_save_richpost_card_preview(AppState& state, const Json& payload) {
  auto path = first_payload_text(payload, {"filePath"});
  if (!path) return manuscript_refusal("filePath is required");
  auto data = first_payload_text(payload, {"dataBase64"});
  if (!data) return manuscript_refusal("dataBase64 is required");
  ZARVO_TRY_ASSIGN(RichpostPackageCheck package, check_richpost_package(state, *path, {}));
  if (package.refusal) return *package.refusal;
  ZARVO_TRY_ASSIGN(std::string bytes, decode_export_base64(*data));
  // Written beneath the package folder held: the preview goes only into a
  // real folder of the package, never through a link; the answer names the
  // package's path.
  const HeldFolder held = held_package(package.package);
  const fs::path preview = fs::path("previews") / "card-first-page.png";
  if (std::optional<struct stat> there = held.entry("previews"); there && !S_ISDIR(there->st_mode))
    return Error{"\"previews\" is not a folder of the package"};
  ZARVO_TRY_STATUS(held.write_file(preview, bytes));
  Json updated_at = nullptr;
  if (std::optional<struct stat> written = held.entry(preview); written && written->st_mtim.tv_sec >= 0)
    updated_at = static_cast<int64_t>(written->st_mtim.tv_sec) * 1000 + written->st_mtim.tv_nsec / 1'000'000;
  const fs::path named = package.folder / "previews" / "card-first-page.png";
  return Json{{"success", true},
              {"path", named.string()},
              {"fileUrl", path_to_file_url(named.string())},
              {"updatedAt", std::move(updated_at)}};
}

}  // namespace zarvo
