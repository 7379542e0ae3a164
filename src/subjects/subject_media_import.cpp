// Importing a subject's media into its folder and building its record.
#include "subjects/subject_media_import.h"

#include <array>
#include <system_error>
#include <utility>

#include "core/paths.h"
#include "helpers/chat_text_readers.h"
#include "helpers/held_folder.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/subject_rules.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxSubjectImages = 5;

struct MimeExtension {
  std::string_view mime;
  std::string_view extension;
};

constexpr auto kMimeExtensions = std::to_array<MimeExtension>({
    {"image/png", "png"},   {"image/jpg", "jpg"},   {"image/jpeg", "jpg"},      {"image/gif", "gif"},
    {"image/bmp", "bmp"},   {"image/webp", "webp"}, {"image/svg+xml", "svg"},   {"audio/mp3", "mp3"},
    {"audio/mpeg", "mp3"},  {"audio/wav", "wav"},   {"audio/wave", "wav"},      {"audio/x-wav", "wav"},
    {"audio/mp4", "m4a"},   {"audio/m4a", "m4a"},   {"audio/ogg", "ogg"},       {"audio/webm", "webm"},
    {"video/webm", "webm"}, {"video/mp4", "mp4"},   {"video/quicktime", "mov"}, {"video/x-matroska", "mkv"},
});

// A kept reference must name a file inside the subject's folder with no
// link on its way nor at its name (a missing file is kept as it was named).
std::optional<std::string> kept_reference(const HeldFolder& subject, const std::optional<std::string>& relative) {
  if (!relative) return std::nullopt;
  auto safe = safe_relative_asset_path(*relative);
  if (!safe) return std::nullopt;
  if (!lies_strictly_inside(subject.path() / *safe, subject.path())) return std::nullopt;
  const fs::path inner = fs::path(*safe).lexically_normal();
  if (!is_beneath_path(inner)) return std::nullopt;
  if (inner.has_parent_path()) {
    Result<HeldFolder> parent = subject.folder(inner.parent_path());
    if (!parent.ok() && parent.error_kind() != ErrorKind::NotFound) return std::nullopt;
  }
  if (std::optional<struct stat> info = subject.entry(inner); info && S_ISLNK(info->st_mode)) return std::nullopt;
  return safe;
}

// The stored path of one media entry, or none when it yields nothing.
Result<std::optional<std::string>> import_media_entry(const HeldFolder& subject, std::string_view kind, size_t position,
                                                      const std::optional<std::string>& relative,
                                                      const std::optional<std::string>& data_url,
                                                      const std::optional<std::string>& name,
                                                      std::string_view default_extension) {
  if (auto kept = kept_reference(subject, relative)) return std::optional<std::string>(*kept);
  if (!data_url || is_blank(*data_url)) return std::optional<std::string>();
  std::string trimmed = trim_text(*data_url);
  size_t comma = trimmed.find(',');
  std::string header = starts_with(trimmed, "data:") && comma != std::string::npos ? trimmed.substr(5, comma - 5) : "";
  std::string extension = extension_for_data_url_mime(header, asset_file_extension(name, default_extension));
  ZARVO_TRY_ASSIGN(std::string written,
                   write_subject_data_url_asset(subject, trimmed,
                                                subject_asset_file_name(kind, position, name, extension)));
  return std::optional<std::string>(std::move(written));
}

const std::string* voice_member_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  const std::string& text = it->get_ref<const std::string&>();
  return is_blank(text) ? nullptr : &text;
}

bool carries_clone(const Json& voice) {
  for (std::string_view key : {"voiceId", "voice_id", "id"})
    if (voice_member_text(voice, key)) return true;
  if (!voice.is_object()) return false;
  auto mappings = voice.find("voiceMappings");
  if (mappings == voice.end() || !mappings->is_object()) return false;
  for (const auto& [_, entry] : mappings->items())
    for (std::string_view key : {"voiceId", "voice_id", "id"})
      if (voice_member_text(entry, key)) return true;
  return false;
}

Json queued_voice(const std::string& sample, std::string_view source) {
  return Json{{"sampleFilePath", sample},
              {"sampleSource", source},
              {"status", "queued"},
              {"updatedAt", now_millis_text()}};
}

std::optional<Json> decide_voice(const SubjectRecord& next, const std::optional<SubjectVoiceInput>& voice_input,
                                 const std::optional<SubjectRecord>& stored) {
  const std::optional<std::string>& sample = next.voice_path ? next.voice_path : next.video_path;
  if (!sample) return std::nullopt;
  std::string_view source = next.voice_path ? "voice" : "video";
  if (voice_input && voice_input->voice && !voice_input->voice->is_null()) return voice_input->voice;
  if (!stored || !stored->voice) return queued_voice(*sample, source);
  const Json& old = *stored->voice;
  for (std::string_view key : {"sampleFilePath", "samplePath", "voicePath"})
    if (const std::string* text = voice_member_text(old, key)) {
      if (trim_text(*text) == *sample) return old;
      break;
    }
  bool video_changed = next.video_path != stored->video_path;
  if (next.voice_path || stored->voice_path || video_changed) return queued_voice(*sample, source);
  if (carries_clone(old)) return old;
  return queued_voice(*sample, source);
}

std::vector<SubjectAttribute> cleaned_attributes(const std::vector<SubjectAttribute>& attributes) {
  std::vector<SubjectAttribute> out;
  for (const auto& a : attributes) {
    SubjectAttribute t{trim_text(a.key), trim_text(a.value)};
    if (t.key.empty() && t.value.empty()) continue;
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

std::optional<std::string> safe_relative_asset_path(std::string_view path) {
  std::string text = replace_all(path, "\\", "/");
  if (starts_with(text, "/")) return std::nullopt;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string_view segment(text.data() + start, end - start);
    if (segment == ".." || segment.find(':') != std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
  return text;
}

std::string asset_file_extension(const std::optional<std::string>& name, std::string_view fallback) {
  if (!name) return std::string(fallback);
  size_t dot = name->rfind('.');
  if (dot == std::string::npos) return std::string(fallback);
  std::string extension = trim_text(std::string_view(*name).substr(dot + 1));
  size_t first = extension.find_first_not_of('.');
  extension = first == std::string::npos ? "" : extension.substr(first);
  if (extension.empty()) return std::string(fallback);
  return text_ascii_lower(extension);
}

std::string extension_for_data_url_mime(std::string_view header, std::string_view fallback) {
  std::string mime = text_ascii_lower(trim_view(header.substr(0, header.find(';'))));
  for (const auto& entry : kMimeExtensions)
    if (entry.mime == mime) return std::string(entry.extension);
  return std::string(fallback);
}

std::string subject_asset_file_name(std::string_view kind, size_t position, const std::optional<std::string>& name,
                                    std::string_view extension) {
  std::string label = std::string(kind) + "-" + std::to_string(position);
  std::string stem = label;
  if (name) {
    std::string file_stem = fs::path(*name).stem().string();
    if (!file_stem.empty() && is_valid_utf8(file_stem))
      stem = sanitize_file_name(file_stem, label.size() + extension.size() + 2);
  }
  return label + "-" + stem + "." + std::string(extension);
}

Result<std::string> write_subject_data_url_asset(const HeldFolder& subject, std::string_view data_url,
                                                 std::string_view file_name) {
  std::string_view text = trim_view(data_url);
  size_t comma = text.find(',');
  if (!starts_with(text, "data:") || comma == std::string_view::npos) return Error{"资产素材 data URL 无效"};
  std::string_view header = text.substr(5, comma - 5);
  bool base64 = false;
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    if (text_ascii_lower(trim_view(header.substr(start, end - start))) == "base64") base64 = true;
    start = end + 1;
  }
  if (!base64) return Error{"资产素材 data URL 必须是 base64"};
  ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_lenient(text.substr(comma + 1)));
  auto safe = safe_relative_asset_path(file_name);
  if (!safe || safe->find('/') != std::string::npos || !is_plain_folder_name(*safe))
    return Error{"资产素材文件名无效: " + std::string(file_name)};
  // Written beside its name and renamed over it: a link there is replaced,
  // never written through.
  ZARVO_TRY_STATUS(subject.write_file(*safe, bytes));
  return *safe;
}

Result<SubjectRecord> import_subject_media_assets(const HeldFolder& library, SubjectMutationInput input,
                                                  std::optional<SubjectRecord> stored) {
  if (input.images && input.images->size() > kMaxSubjectImages) return Error{"资产最多只能保存 5 张图片"};
  SubjectRecord next;
  next.id = input.id ? *input.id : timestamped_id("subject");
  // The subject's own folder, beneath the library with no link on the way.
  ZARVO_TRY_ASSIGN(HeldFolder subject, library.folder(next.id, true));
  if (input.images) {
    size_t position = 0;
    for (const auto& image : *input.images) {
      ++position;
      ZARVO_TRY_ASSIGN(auto path, import_media_entry(subject, "image", position, image.relative_path, image.data_url,
                                                     image.name, "png"));
      if (path) next.image_paths.push_back(std::move(*path));
    }
  }
  if (input.voice) {
    ZARVO_TRY_ASSIGN(next.voice_path, import_media_entry(subject, "voice", 1, input.voice->relative_path,
                                                         input.voice->data_url, input.voice->name, "webm"));
  }
  if (input.video) {
    ZARVO_TRY_ASSIGN(next.video_path, import_media_entry(subject, "video", 1, input.video->relative_path,
                                                         input.video->data_url, input.video->name, "mp4"));
  }
  next.name = trim_text(input.name);
  next.category_id = keep_if_not_blank(input.category_id);
  next.brand_id = keep_if_not_blank(input.brand_id);
  if (input.description && !is_blank(*input.description)) next.description = trim_text(*input.description);
  if (input.tags)
    for (const auto& tag : *input.tags)
      if (!is_blank(tag)) next.tags.push_back(trim_text(tag));
  if (input.attributes) next.attributes = cleaned_attributes(*input.attributes);
  if (input.skus)
    for (const auto& sku : *input.skus) {
      if (is_blank(sku.name)) continue;
      std::string id = trim_text(sku.id);
      next.skus.push_back(
          {id.empty() ? timestamped_id("sku") : id, trim_text(sku.name), cleaned_attributes(sku.attributes)});
    }
  if (input.voice && input.voice->script_text && !is_blank(*input.voice->script_text))
    next.voice_script = trim_text(*input.voice->script_text);
  next.voice = decide_voice(next, input.voice, stored);
  next.updated_at = now_millis_text();
  next.created_at = stored ? stored->created_at : next.updated_at;
  fill_subject_derived_fields(next, library.path());
  return next;
}

}  // namespace zarvo
