// Writing and reading "model-config.json".
#include "ai_model_manager/model_config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "ai_model_manager/model_config.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "json/json_depth.h"
#include "json/json_reader.h"
#include "logging/redaction_registry.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Saves share one temporary file name; one writer at a time keeps them whole.
std::mutex& model_config_write_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::string> read_whole(const fs::path& path) {
  auto text = read_file_text(path);
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}

}  // namespace

fs::path model_config_path(const fs::path& store_path) {
  fs::path folder = store_path.parent_path();
  if (folder.empty()) folder = ".";
  return folder / "model-config.json";
}

namespace {

// The reader opens at most kDepthBudget - 1 arrays and objects.
constexpr size_t kMaxDocumentNesting = JsonReader::kDepthBudget - 1;

Status check_document_storable(const Json& document) {
  if (json_value_nesting(document) <= kMaxDocumentNesting) return ok_status();
  return Error{"model configuration nests more than " + std::to_string(kMaxDocumentNesting) +
               " levels deep, which model-config.json cannot hold"};
}

// Whether the file on disk already says what `document` says, whatever time
// it was stamped with: a pass that changed nothing leaves the file alone.
bool same_but_the_stamp(const std::string& existing, Json document) {
  Json stored = Json::parse(existing, nullptr, false);
  if (!stored.is_object() || !document.is_object()) return false;
  stored.erase("updatedAt");
  document.erase("updatedAt");
  return stored == document;
}

}  // namespace

Status check_model_config_storable(const Json& settings) {
  return check_document_storable(model_config_from_settings(settings));
}

Status save_model_config_file(const fs::path& store_path, const Json& settings) {
  fs::path target = model_config_path(store_path);
  Json document = model_config_from_settings(settings);
  ZARVO_TRY_STATUS(check_document_storable(document));
  std::string text = json_pretty_text(document) + "\n";

  std::lock_guard lock(model_config_write_mutex());
  if (auto existing = read_whole(target); existing && (*existing == text || same_but_the_stamp(*existing, document)))
    return ok_status();

  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Error{io_error_text(ec)};

  const fs::path temp = temporary_path_beside(target);
  if (auto written = write_file_synced(temp, text, 0600); !written.ok()) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return written;
  }

  fs::rename(temp, target, ec);
  if (!ec) return ok_status();
  std::string rename_error = io_error_text(ec);
  std::error_code ignored;
  if (!fs::exists(target, ignored)) {
    fs::remove(temp, ignored);
    return Error{rename_error};
  }
  std::error_code remove_ec;
  fs::remove(target, remove_ec);
  if (remove_ec) {
    fs::remove(temp, ignored);
    return Error{"failed to replace " + target.string() + " after rename failed (" + rename_error +
                 "): " + io_error_text(remove_ec)};
  }
  fs::rename(temp, target, ec);
  // The temporary file is kept on this last failure: it holds the only copy
  // of the new content until the next save.
  if (ec) return Error{"failed to replace " + target.string() + " after removing existing file: " + io_error_text(ec)};
  return ok_status();
}

Status load_model_config_file(const fs::path& store_path, Json& settings) {
  fs::path path = model_config_path(store_path);
  std::error_code ec;
  if (!fs::exists(path, ec)) return Error{path.string() + " does not exist"};
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(path));

  JsonReader reader(text);
  auto document = reader.read_value();
  if (!document.ok()) return Error{document.error()};
  ZARVO_TRY_STATUS(reader.expect_end());
  if (!document->is_object()) return Error{"model-config.json must be a JSON object"};
  if (!document->contains("providers") || !(*document)["providers"].is_array())
    return Error{"model-config.json providers must be an array"};
  if (!document->contains("routes") || !(*document)["routes"].is_object())
    return Error{"model-config.json routes must be an object"};
  register_secrets_in(*document);
  apply_model_config_to_settings(*document, settings);
  return ok_status();
}

}  // namespace zarvo
