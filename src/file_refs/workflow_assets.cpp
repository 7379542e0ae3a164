// Workflow image materialisation.
#include "file_refs/workflow_assets.h"


#include <filesystem>
#include <vector>

#include "app_state/workspace.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "file_refs/file_ref_log.h"
#include "file_refs/file_reference.h"
#include "file_refs/opened_files.h"
#include "file_refs/preview_types.h"
#include "file_refs/virtual_paths.h"
#include "helpers/file_utils.h"
#include "file_refs/file_import.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTooLarge = "图片超过 25MB，无法作为表单输入";

// A member's text, trimmed; none when missing, not text or blank.
std::optional<std::string> trimmed_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(std::string(key));
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string text = trim_text(it->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> first_member(const Json& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys)
    if (auto text = trimmed_member(object, key)) return text;
  return std::nullopt;
}


std::string data_url_extension(std::string_view header) {
  std::string_view mime = header;
  if (starts_with(mime, "data:")) mime.remove_prefix(5);
  mime = mime.substr(0, mime.find(';'));
  std::string lowered = text_ascii_lower(trim_view(mime));
  if (lowered == "image/jpeg" || lowered == "image/jpg") return "jpg";
  for (auto [type, ext] :
       {std::pair{"image/gif", "gif"}, std::pair{"image/bmp", "bmp"}, std::pair{"image/svg+xml", "svg"},
        std::pair{"image/webp", "webp"}, std::pair{"image/avif", "avif"}})
    if (lowered == type) return ext;
  return "png";
}

std::string normalized_image_extension(const std::optional<std::string>& extension) {
  if (!extension) return "png";
  if (*extension == "jpeg") return "jpg";
  for (std::string_view kept : {"png", "jpg", "gif", "bmp", "svg", "webp", "avif"})
    if (*extension == kept) return *extension;
  return "png";
}

// The most bytes base64 text of this many symbols can give.
uint64_t decoded_size_bound(std::string_view base64) {
  uint64_t symbols = 0;
  for (char c : base64)
    if (c != '\n' && c != '\r' && c != ' ' && c != '=') ++symbols;
  return symbols * 3 / 4;
}

// One plain name in a folder: no separator, not "." or "..".
bool is_single_name(const std::string& name) {
  const fs::path part(name);
  return !name.empty() && part.filename() == part && name != "." && name != "..";
}

struct WrittenAsset {
  fs::path path;
  uint64_t size = 0;
  std::string extension;
};

Result<WrittenAsset> write_data_url(const std::string& data_url, const std::optional<std::string>& name,
                                    const HeldFolder& folder, size_t index) {
  size_t comma = data_url.find(',');
  if (comma == std::string::npos) return Error{"图片 data URL 无效"};
  std::string_view header = std::string_view(data_url).substr(0, comma);
  bool base64 = false;
  for (size_t start = 0; start <= header.size();) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    if (text_ascii_lower(header.substr(start, end - start)) == "base64") base64 = true;
    start = end + 1;
  }
  if (!base64) return Error{"图片 data URL 必须是 base64"};
  std::string_view body = std::string_view(data_url).substr(comma + 1);
  // Refused by its length before anything is decoded.
  if (decoded_size_bound(body) > kWorkflowAssetByteLimit) return Error{kTooLarge};
  ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_lenient(body));
  if (bytes.size() > kWorkflowAssetByteLimit) return Error{kTooLarge};
  auto extension = name ? file_extension_lower(*name) : std::nullopt;
  std::string final_extension = extension ? *extension : data_url_extension(header);
  const std::string target = workflow_image_file_name(name, "", final_extension, index);
  if (!is_single_name(target)) return Error{"图片文件名无效：" + utf8_lossy(target)};
  ZARVO_TRY_STATUS(folder.write_file(target, bytes, 0644, false));
  return WrittenAsset{folder.shown(target), bytes.size(), final_extension};
}

Result<WrittenAsset> copy_source(AppState& state, const std::string& source, const std::optional<std::string>& name,
                                 const HeldFolder& folder, size_t index) {
  log_file_operation(state, "workflow-assets:materialize:copy-source",
                     Json{{"index", index},
                          {"sourceKind", classify_file_reference(source)},
                          {"source", shorten_for_log(source)},
                          {"name", text_or_null(name)}});
  auto path = asset_reference_path(source);
  if (!path) return Error{"图片路径无效"};
  // A relative name (a web address read as a path) names no file here.
  if (names_no_local_file(*path) || path->is_relative()) return Error{"图片文件不存在"};
  // The file the confinement judged is the file copied, and nothing is
  // looked at before it judged: a name it does not admit is refused alike
  // whether something lies there or not.
  Result<OpenedFile> door = open_confined_file(state, *path);
  if (!door.ok()) {
    if (failed_with(door, ErrorKind::NotFound) || check_confined_name(state, *path).ok())
      return Error{"图片文件不存在"};
    return std::move(door).take_error();
  }
  OpenedFile opened = std::move(door).value();
  if (opened.size > kWorkflowAssetByteLimit) return Error{kTooLarge};
  auto extension = name ? file_extension_lower(*name) : std::nullopt;
  if (!extension) extension = file_extension_lower(source);
  std::string final_extension = normalized_image_extension(extension);
  const std::string target = workflow_image_file_name(name, source, final_extension, index);
  if (!is_single_name(target)) return Error{"图片文件名无效：" + utf8_lossy(target)};
  // The materialised copy replaces one of the same name (a link there is
  // replaced, never written through).
  ZARVO_TRY_STATUS(copy_descriptor_into_folder(opened.file.fd, folder, target));
  return WrittenAsset{folder.shown(target), opened.size, final_extension};
}

Result<Json> materialize_item(AppState& state, const Json& item, const HeldFolder& folder, size_t index) {
  auto name = trimmed_member(item, "name");
  std::string id = trimmed_member(item, "id").value_or(timestamped_id("workflow-image"));
  auto data_url = first_member(item, {"dataUrl", "data_url"});
  auto source = first_member(item, {"source", "path", "absolutePath", "previewUrl"});
  std::string source_kind = trimmed_member(item, "sourceKind").value_or("upload");
  Result<WrittenAsset> written = Error{""};
  if (data_url && data_url->size() > 10 && starts_with(*data_url, "data:image/")) {
    written = write_data_url(*data_url, name, folder, index);
  } else if (source) {
    written = copy_source(state, *source, name, folder, index);
  } else {
    log_file_operation(state, "workflow-assets:materialize:missing-source",
                       Json{{"index", index}, {"name", text_or_null(name)}});
    return Error{"图片缺少 dataUrl 或 source"};
  }
  if (!written.ok()) return std::move(written).take_error();
  std::string mime(preview_mime_type(written->extension).value_or("image/png"));
  log_file_operation(state, "workflow-assets:materialize:item",
                     Json{{"index", index},
                          {"id", id},
                          {"targetPath", shorten_path_for_log(written->path)},
                          {"sizeBytes", written->size},
                          {"extension", written->extension},
                          {"mimeType", mime},
                          {"exists", folder.is_file(written->path.filename())}});
  std::string path_text = utf8_lossy(written->path.native());
  std::string file_name = utf8_lossy(written->path.filename().native());
  if (file_name.empty()) file_name = "image-" + std::to_string(index + 1);
  return Json{
      {"id", id},         {"name", name.value_or(file_name)}, {"path", path_text},        {"previewUrl", path_text},
      {"mimeType", mime}, {"sizeBytes", written->size},       {"sourceKind", source_kind}};
}

}  // namespace

std::string workflow_image_file_name(const std::optional<std::string>& name, std::string_view source,
                                     std::string_view extension, size_t index) {
  std::string base = "image";
  if (name) {
    base = *name;
  } else if (!source.empty()) {
    std::string stem = fs::path(std::string(source)).stem().native();
    if (!stem.empty() && is_valid_utf8(stem)) base = stem;
  }
  int64_t millis = now_millis();
  const std::string suffix =
      "-" + std::to_string(millis < 0 ? 0 : millis) + "-" + std::to_string(index + 1) + "." + std::string(extension);
  return sanitize_file_name(base, suffix.size()) + suffix;
}

Result<Json> materialize_workflow_assets(AppState& state, const Json& payload) {
  const Json* items = nullptr;
  if (payload.is_object()) {
    auto it = payload.find("items");
    if (it != payload.end() && it->is_array()) items = &*it;
  }
  if (!items) return Error{"缺少 items"};
  if (items->empty()) return Json{{"success", true}, {"assets", Json::array()}};
  if (items->size() > kWorkflowAssetItemLimit)
    return Error{"单次最多支持 " + std::to_string(kWorkflowAssetItemLimit) + " 张图片"};
  auto task_id = trimmed_member(payload, "taskId");
  auto runtime_task_id = trimmed_member(payload, "runtimeTaskId");
  auto workflow_id = trimmed_member(payload, "workflowId");
  auto surface = trimmed_member(payload, "surface");
  std::string key = task_id           ? *task_id
                    : runtime_task_id ? *runtime_task_id
                    : workflow_id     ? *workflow_id
                    : surface         ? *surface
                                      : "draft";
  const std::string folder_name = sanitize_file_name(key);
  if (!is_single_name(folder_name)) return Error{"工作流编号无效：" + utf8_lossy(key), ErrorKind::InvalidInput};
  // Beneath the workspace held open: a link in place of the folder, or of
  // one on its way, is refused.
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_workspace_folder(state, fs::path("uploads") / "workflow" / folder_name));
  log_file_operation(state, "workflow-assets:materialize:start",
                     Json{{"targetDir", shorten_path_for_log(folder.path())},
                          {"count", items->size()},
                          {"taskId", text_or_null(task_id)},
                          {"runtimeTaskId", text_or_null(runtime_task_id)},
                          {"workflowId", text_or_null(workflow_id)},
                          {"surface", text_or_null(surface)}});
  Json assets = Json::array();
  for (size_t i = 0; i < items->size(); ++i) {
    ZARVO_TRY_ASSIGN(Json asset, materialize_item(state, (*items)[i], folder, i));
    assets.push_back(std::move(asset));
  }
  log_file_operation(state, "workflow-assets:materialize:done",
                     Json{{"count", assets.size()}, {"targetDir", shorten_path_for_log(folder.path())}});
  return Json{{"success", true}, {"assets", std::move(assets)}};
}

}  // namespace zarvo
