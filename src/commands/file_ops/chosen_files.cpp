// Keeping a chosen file in the workspace.
#include "commands/file_ops/chosen_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <string_view>

#include "app_state/workspace.h"
#include "file_refs/file_import.h"
#include "helpers/file_utils.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "media/image_source.h"
#include "media/sound_format.h"
#include "voice/voice_sample.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A chosen file's bytes arrive whole in one call.
constexpr size_t kMaxChosenFileBytes = 64u * 1024 * 1024;

struct ChosenFile {
  std::string purpose;
  std::string file_name;
  std::string data_base64;

  static constexpr std::string_view record_name = "ChosenFile";
  static constexpr bool record_defaults = true;
  template <class Self = ChosenFile>
  static constexpr auto record_fields() {
    return std::tuple{field("purpose", &Self::purpose), field("fileName", &Self::file_name),
                      field("dataBase64", &Self::data_base64)};
  }
};

// Where a purpose's files go, the extensions it takes and how its kind is said.
struct ChosenPurpose {
  std::string_view name;
  std::string_view folder;  // inside the workspace's media folder
  std::string_view kind;
  std::span<const std::string_view> extensions;
  // Whether the bytes are of that kind: a text named "x.png" is no picture.
  bool (*bytes_fit)(std::string_view bytes);
};

bool picture_bytes(std::string_view bytes) {
  // The generated pictures' check, and a BMP's mark (a chosen file may be one).
  return picture_format_from_bytes(bytes).has_value() || bytes.starts_with("BM");
}

bool sound_bytes(std::string_view bytes) { return sound_format_from_bytes(bytes).has_value(); }

constexpr auto kImageExtensions = std::to_array<std::string_view>({"png", "jpg", "jpeg", "webp", "gif", "bmp"});
constexpr auto kSampleExtensions =
    std::to_array<std::string_view>({"wav", "mp3", "m4a", "aac", "ogg", "opus", "flac", "webm", "mp4", "mov"});

constexpr auto kPurposes = std::to_array<ChosenPurpose>({
    {"reference-image", "references", "参考图", kImageExtensions, picture_bytes},
    {"voice-sample", "voice-samples", "声音样本", kSampleExtensions, sound_bytes},
});

const ChosenPurpose* find_purpose(std::string_view name) {
  for (const ChosenPurpose& purpose : kPurposes)
    if (purpose.name == name) return &purpose;
  return nullptr;
}

std::string extensions_text(const ChosenPurpose& purpose) {
  std::string out;
  for (std::string_view extension : purpose.extensions) {
    if (!out.empty()) out += "、";
    out += extension;
  }
  return out;
}

}  // namespace

Result<Json> file_keep_chosen(AppState& state, const Json& payload) {
  ChosenFile chosen = read_lenient_payload<ChosenFile>(payload);
  const ChosenPurpose* purpose = find_purpose(chosen.purpose);
  if (!purpose) return Error{"无法保存所选文件：不知道文件的用途"};
  const std::string kind(purpose->kind);
  const fs::path given(chosen.file_name);
  const std::string extension = lowercase_extension(given);
  if (std::find(purpose->extensions.begin(), purpose->extensions.end(), extension) == purpose->extensions.end())
    return Error{kind + "只能是 " + extensions_text(*purpose) + " 文件"};
  if (is_blank(chosen.data_base64)) return Error{"所选文件是空的"};
  if (chosen.data_base64.size() / 4 * 3 > kMaxChosenFileBytes) return Error{kind + "不能超过 64 MiB"};
  auto decoded = decode_base64_strict(trim_text(chosen.data_base64), true);
  if (!decoded.ok()) return Error{"所选文件无法读取：" + decoded.error()};
  if (decoded->empty()) return Error{"所选文件是空的"};
  if (!purpose->bytes_fit(*decoded))
    return Error{"所选文件的内容不是" + kind + "支持的 " + extensions_text(*purpose) + " 格式"};

  // The chosen name without its folder, made one safe name; its extension
  // as the check above read it.
  const std::string suffix = "." + extension;
  std::string stem = sanitize_file_name(given.stem().string(), suffix.size() + 4);
  // Beneath the purpose's folder held in the workspace: a link in its place,
  // or at a name in it, is never written through.
  auto folder = held_workspace_folder(state, fs::path("media") / std::string(purpose->folder));
  if (!folder.ok()) return Error{kind + "保存失败：" + folder.error(), folder.error_kind()};
  Result<std::string> kept = write_new_file_in(
      *folder,
      [&](int attempt) { return attempt == 0 ? stem + suffix : stem + "-" + std::to_string(attempt) + suffix; },
      *decoded);
  if (!kept.ok()) return Error{kind + "保存失败：" + kept.error()};
  const std::string name = *kept;
  return Json{{"success", true},
              {"path", folder->shown(name).string()},
              {"relativePath", "media/" + std::string(purpose->folder) + "/" + name},
              {"fileName", name}};
}

}  // namespace zarvo
