// Preparing a file a person attaches to a chat message: the staged copy that
// the agent's tools can read inside the workspace, and the attachment record
// (kind, processing strategy, capabilities, thumbnail) the front end holds
// and sends back with the message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "file_refs/opened_files.h"
#include "json/json_write.h"
#include "records/media_asset_records.h"

namespace zarvo {

struct AppState;

// 512 MiB: the largest file staged.
inline constexpr uint64_t kAttachmentStagingLimit = 536'870'912;
// 2 MiB: the largest image given a thumbnail.
inline constexpr uint64_t kAttachmentThumbnailLimit = 2'097'152;

// Trimmed, each of " * / : < > ? \ | and NUL as "_", trimmed again, cut to
// 200 bytes on a character boundary; "attachment" when nothing is left.
std::string sanitize_attachment_file_name(std::string_view name);
// "inline-image-<ms>.png".
std::string default_inline_image_name();
bool is_audio_or_video_kind(std::string_view kind);
// Image, audio and text files may go to a model directly.
bool direct_upload_eligible(std::string_view kind);
Json attachment_capabilities(std::string_view kind, bool workspace_readable, bool eligible);
// "data:<mime>;base64,<bytes>" for an "image/…" file of 1 byte to 2 MiB.
std::optional<std::string> image_thumbnail_data_url(const std::filesystem::path& path, std::string_view mime_type,
                                                    uint64_t size);

// A file made readable inside the workspace: the file itself when it lies in
// the workspace root, else a copy in the staging folder.
struct StagedAttachment {
  std::filesystem::path path;
  std::string workspace_relative_path;
};
// None for a size outside 1 byte..512 MiB, without a workspace root, or when
// the copy cannot be made. The copy shares no data with the source: a reflink
// clone where the file system offers one, else a byte copy; never a hard
// link, so a tool writing the staged file leaves the source alone.
std::optional<StagedAttachment> stage_into_chat_attachments(AppState& state, const std::filesystem::path& source,
                                                            uint64_t size);
// The same of a file already opened (`named` gives the copy its name): the
// file itself when the opened file lies in the workspace root, else a copy
// of the descriptor's bytes.
std::optional<StagedAttachment> stage_opened_into_chat_attachments(AppState& state, const OpenedFile& opened,
                                                                   const std::filesystem::path& named);

// The record of a prepared file (never fails).
Json classify_chat_attachment(AppState& state, const std::filesystem::path& source,
                              const std::filesystem::path& readable, uint64_t size,
                              const std::optional<std::string>& workspace_relative_path,
                              const std::optional<MediaAssetRecord>& media_asset, const OpenedFile* opened = nullptr);
// The record of an image given to the model directly.
Json image_attachment_record(const std::filesystem::path& path, uint64_t size);

// The refusal of a file staging could not take, by its size.
std::string staging_refusal_text(uint64_t size);

// Sweeps the registry, then prepares, registers and answers the record of a
// local file the person chose, opened once through `open_caller_named_file`
// (a link in the workspace on its way refused with the door's reason) and
// read only through that descriptor: a picture is kept as the app's own copy
// in the data folder, which the record names and the message sends; "不是可发送的文件:
// <path>" for anything but an existing regular file.
Result<Json> stage_chat_attachment(AppState& state, const std::filesystem::path& path);

// Creates `dir / name`, or a fresh name beside it ("<stem>-<n><ext>") when
// that exists, opened for writing only (exclusive create, mode 0600).
struct CreatedFile {
  std::filesystem::path path;
  int fd = -1;
};
Result<CreatedFile> create_fresh_file(const std::filesystem::path& dir, const std::string& name);

}  // namespace zarvo
