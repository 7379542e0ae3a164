// Staging and describing chat attachments.
#include "chat/chat_attachment_staging.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/runtime.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "file_refs/opened_files.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/mime_type.h"
#include "json/json_optional.h"
#include "knowledge/chat_attachment_import.h"
#include "logging/host_log.h"
#include "media/video_thumbnail.h"
#include "session/chat_attachment_registry.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kNameByteLimit = 200;

std::string errno_text() { return std::strerror(errno); }

// Clones the data where the file system can (reflink), else copies it.
Status copy_file_data(int from, int to) {
  if (::ioctl(to, FICLONE, from) == 0) return Status();
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{errno_text()};
    if (n == 0) break;
    ZARVO_TRY_STATUS(write_all_to_fd(to, std::string_view(buffer, static_cast<size_t>(n))));
  }
  if (::fsync(to) != 0) return Error{errno_text()};
  return Status();
}

// The file name of a path; none when it has none or it is not UTF-8.
std::optional<std::string> utf8_file_name(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

// A real path (one with no link left in it, as an opened file's) relative
// to the root when it lies inside the root's real path.
std::optional<std::string> real_relative_inside(const fs::path& root, const fs::path& real) {
  std::error_code ec;
  fs::path real_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path relative = real.lexically_relative(real_root);
  if (relative.empty() || *relative.begin() == ".." || relative == ".") return std::nullopt;
  std::string text = to_forward_slashes(relative.string());
  if (is_blank(text)) return std::nullopt;
  return text;
}

// The path relative to the root when its real path lies inside the root's.
std::optional<std::string> relative_inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return real_relative_inside(root, real);
}


void import_image_in_background(AppState& state, const fs::path& path) {
  spawn_blocking_in(state.detached_work, [&state, path] {
    auto imported = import_chat_attachment(state, path);
    if (!imported.ok())
      log_trace(state, "[chat-attachment] background image import failed path=" + path.string() +
                           " error=" + imported.error());
  });
}

}  // namespace

std::string sanitize_attachment_file_name(std::string_view name) {
  std::string out;
  for (char c : trim_text(name)) {
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
      case '\0': out.push_back('_'); break;
      default: out.push_back(c);
    }
  }
  out = trim_text(out);
  if (out.size() > kNameByteLimit) {
    size_t cut = 0;
    while (cut < out.size()) {
      size_t len = text_char_length_at(out, cut);
      if (len == 0 || cut + len > kNameByteLimit) break;
      cut += len;
    }
    out = trim_text(std::string_view(out).substr(0, cut));
  }
  return out.empty() ? "attachment" : out;
}

std::string default_inline_image_name() { return "inline-image-" + now_millis_text() + ".png"; }

bool is_audio_or_video_kind(std::string_view kind) { return kind == "audio" || kind == "video"; }

bool direct_upload_eligible(std::string_view kind) { return kind == "image" || kind == "audio" || kind == "text"; }

Json attachment_capabilities(std::string_view kind, bool workspace_readable, bool eligible) {
  const bool direct =
      eligible || kind == "image" || kind == "audio" || kind == "video" || kind == "text" || kind == "document";
  return Json{{"directInput", direct},
              {"workspaceRead", workspace_readable},
              {"textExtract", workspace_readable && (kind == "text" || kind == "document")},
              {"documentExtract", workspace_readable && kind == "document"},
              {"imageVision", kind == "image"},
              {"audioTranscribe", workspace_readable && kind == "audio"},
              {"videoAnalyze", workspace_readable && kind == "video"},
              {"videoEdit", workspace_readable && kind == "video"}};
}

std::optional<std::string> image_thumbnail_data_url(const fs::path& path, std::string_view mime_type, uint64_t size) {
  if (!mime_type.starts_with("image/") || mime_type.size() <= 6) return std::nullopt;
  if (size < 1 || size > kAttachmentThumbnailLimit) return std::nullopt;
  auto bytes = read_file_text(path);
  if (!bytes.ok()) return std::nullopt;
  return "data:" + std::string(mime_type) + ";base64," + encode_base64(*bytes);
}

Result<CreatedFile> create_fresh_file(const fs::path& dir, const std::string& name) {
  fs::path wanted = dir / name;
  const std::string stem = wanted.stem().string();
  const std::string ext = wanted.extension().string();
  for (int n = 0; n < 1000; ++n) {
    fs::path candidate = n == 0 ? wanted : dir / (stem + "-" + std::to_string(n) + ext);
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return CreatedFile{candidate, fd};
    if (errno != EEXIST) return Error{errno_text()};
  }
  return Error{"no free file name for " + name};
}

namespace {

// A new file named `name` (or "<stem>-<n><ext>" when that is taken) made
// exclusively in the held folder `dir`, never through a link: its name and
// the descriptor it is written through.
Result<std::pair<std::string, OwnedFd>> create_fresh_entry(const HeldFolder& dir, const std::string& name) {
  const fs::path wanted(name);
  const std::string stem = wanted.stem().string();
  const std::string ext = wanted.extension().string();
  for (int n = 0; n < 1000; ++n) {
    const std::string candidate = n == 0 ? name : stem + "-" + std::to_string(n) + ext;
    Result<OwnedFd> fd = dir.open_file(candidate, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd.ok()) return std::make_pair(candidate, std::move(fd).value());
    if (!dir.entry(candidate)) return std::move(fd).take_error();
  }
  return Error{"no free file name for " + name};
}

// The copy of a file from outside the workspace, made in the staging folder
// <ws>/.zarvo/chat-attachments beneath the held root: a link in place of
// ".zarvo" or of the staging folder is refused with its reason.
Result<StagedAttachment> stage_opened(AppState& state, const OpenedFile& opened, const fs::path& named) {
  const uint64_t size = opened.size;
  if (size < 1 || size > kAttachmentStagingLimit) return Error{staging_refusal_text(size)};
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  // Where the opened file lies, not where its name leads now.
  if (auto relative = real_relative_inside(root, opened.real_path))
    return StagedAttachment{opened.real_path, *relative};
  ZARVO_TRY_ASSIGN(HeldFolder staging, held_workspace_folder(state, fs::path(".zarvo") / "chat-attachments"));
  std::string name =
      now_millis_text() + "-" + sanitize_attachment_file_name(utf8_file_name(named).value_or("attachment"));
  ZARVO_TRY_ASSIGN(auto created, create_fresh_entry(staging, name));
  OwnedFd to = std::move(created.second);
  // Read from its start whatever read the descriptor before.
  if (::lseek(opened.file.fd, 0, SEEK_SET) != 0 || !copy_file_data(opened.file.fd, to.fd).ok()) {
    (void)staging.remove(created.first);
    return Error{staging_refusal_text(size)};
  }
  const fs::path path = staging.shown(created.first);
  auto relative = relative_inside(root, path);
  if (!relative) return Error{staging_refusal_text(size)};
  return StagedAttachment{path, *relative};
}

}  // namespace

std::optional<StagedAttachment> stage_opened_into_chat_attachments(AppState& state, const OpenedFile& opened,
                                                                   const fs::path& named) {
  auto staged = stage_opened(state, opened, named);
  if (!staged.ok()) return std::nullopt;
  return std::move(staged).value();
}

std::optional<StagedAttachment> stage_into_chat_attachments(AppState& state, const fs::path& source, uint64_t size) {
  if (size < 1 || size > kAttachmentStagingLimit) return std::nullopt;
  auto opened = open_regular_file(source);
  if (!opened.ok()) return std::nullopt;
  return stage_opened_into_chat_attachments(state, *opened, source);
}

Json classify_chat_attachment(AppState& state, const fs::path& source, const fs::path& readable, uint64_t size,
                              const std::optional<std::string>& workspace_relative_path,
                              const std::optional<MediaAssetRecord>& media_asset, const OpenedFile* opened) {
  const MimeGuess guess = guess_mime_type(source);
  const std::string& kind = guess.kind;
  const bool eligible = direct_upload_eligible(kind);
  std::optional<std::string> thumbnail;
  if (kind == "image") thumbnail = image_thumbnail_data_url(readable, guess.mime, size);
  if (kind == "video") {
    VideoThumbnailOptions options;
    options.video = opened;
    thumbnail = ensure_video_thumbnail(state, readable.string(), options);
  }

  std::optional<std::string> workspace_path = workspace_relative_path;
  if (media_asset && media_asset->relative_path) workspace_path = "media/" + *media_asset->relative_path;

  std::string strategy;
  std::optional<std::string> tool_path;
  bool workspace_readable = true;
  if (workspace_path) {
    tool_path = workspace_path;
    strategy = (kind == "image" || kind == "audio" || kind == "video") ? "media-tool"
               : kind == "document"                                    ? "document-tool"
                                                                       : "workspace-tool";
  } else if (is_audio_or_video_kind(kind)) {
    tool_path = readable.string();
    strategy = "media-tool";
  } else {
    strategy = "unsupported";
    workspace_readable = false;
  }
  const bool unsupported = strategy == "unsupported";
  const bool same_file = fs::path(readable).lexically_normal() == fs::path(source).lexically_normal();

  Json record = Json::object();
  record["attachmentId"] = make_id("attachment");
  record["type"] = "uploaded-file";
  record["name"] = utf8_file_name(source).value_or("attachment");
  std::string ext = source.extension().string();
  record["ext"] = ext.empty() ? "" : ext.substr(1);
  record["size"] = size;
  record["thumbnailDataUrl"] = text_or_null(thumbnail);
  record["thumbnailUrl"] = text_or_null(thumbnail);
  record["workspaceRelativePath"] = text_or_null(workspace_path);
  record["toolPath"] = text_or_null(tool_path);
  record["absolutePath"] = readable.string();
  record["originalAbsolutePath"] = source.string();
  record["localUrl"] = path_to_file_url(readable.string());
  record["kind"] = kind;
  record["mimeType"] = guess.mime;
  record["storageMode"] = same_file ? "absolute" : "staged";
  record["directUploadEligible"] = eligible;
  record["processingStrategy"] = strategy;
  record["intakeStatus"] = unsupported ? "unsupported" : "ready";
  record["attachmentLifecycle"] = "pending";
  record["capabilities"] = attachment_capabilities(kind, workspace_readable, eligible);
  record["deliveryPlan"] = Json{{"mode", strategy},
                                {"toolPath", text_or_null(tool_path)},
                                {"requiresTool", !unsupported},
                                {"reason", unsupported ? "文件未能进入工作区暂存区，当前工具无法稳定读取。" : ""}};
  record["summary"] = source.string();
  record["requiresMultimodal"] = kind == "image" || kind == "audio" || kind == "video";
  record["mediaAssetId"] = media_asset ? Json(media_asset->id) : Json(nullptr);
  record["mediaRelativePath"] = media_asset ? text_or_null(media_asset->relative_path) : Json(nullptr);
  record["mediaSource"] = media_asset ? Json(media_asset->source) : Json(nullptr);
  return record;
}

Json image_attachment_record(const fs::path& path, uint64_t size) {
  const MimeGuess guess = guess_mime_type(path);
  std::optional<std::string> thumbnail = image_thumbnail_data_url(path, guess.mime, size);
  std::string ext = path.extension().string();
  Json record = Json::object();
  record["attachmentId"] = make_id("attachment");
  record["type"] = "uploaded-file";
  record["name"] = utf8_file_name(path).value_or("attachment");
  record["ext"] = ext.empty() ? "" : ext.substr(1);
  record["size"] = size;
  record["thumbnailDataUrl"] = text_or_null(thumbnail);
  record["thumbnailUrl"] = text_or_null(thumbnail);
  record["workspaceRelativePath"] = nullptr;
  record["toolPath"] = nullptr;
  record["absolutePath"] = path.string();
  record["originalAbsolutePath"] = path.string();
  record["localUrl"] = path_to_file_url(path.string());
  record["kind"] = guess.kind;
  record["mimeType"] = guess.mime;
  record["storageMode"] = "absolute";
  record["directUploadEligible"] = direct_upload_eligible(guess.kind);
  record["processingStrategy"] = "direct-input";
  record["deliveryMode"] = "direct-input";
  record["intakeStatus"] = "ready";
  record["attachmentLifecycle"] = "pending";
  record["capabilities"] = attachment_capabilities("image", false, true);
  record["deliveryPlan"] =
      Json{{"mode", "direct-input"}, {"toolPath", nullptr}, {"requiresTool", false}, {"reason", ""}};
  record["summary"] = path.string();
  record["requiresMultimodal"] = true;
  record["mediaAssetId"] = nullptr;
  record["mediaRelativePath"] = nullptr;
  record["mediaSource"] = nullptr;
  return record;
}

std::string staging_refusal_text(uint64_t size) {
  if (size == 0) return "文件为空，无法作为聊天附件发送。";
  if (size <= kAttachmentStagingLimit) return "文件未能进入工作区暂存区，当前无法稳定交给 AI 工具处理。";
  return "文件超过 512 MB，当前无法稳定暂存给 AI 工具处理。";
}

namespace {

// The picture the person picked kept as the app's own copy in the data
// folder, made from the file opened: its thumbnail, its import into the
// media library and what the message sends are read from that copy.
Result<fs::path> keep_picked_picture(AppState& state, const OpenedFile& opened, const fs::path& named) {
  if (opened.size < 1 || opened.size > kAttachmentStagingLimit) return Error{staging_refusal_text(opened.size)};
  ZARVO_TRY_ASSIGN(fs::path data_dir, app_data_dir(state));
  const fs::path dir = data_dir / "tmp" / "chat-inline-attachments";
  ZARVO_TRY_STATUS(create_private_dirs(dir));
  const std::string name = std::to_string(std::max<int64_t>(now_millis(), 0)) + "-" +
                           sanitize_attachment_file_name(utf8_file_name(named).value_or("attachment"));
  ZARVO_TRY_ASSIGN(CreatedFile created, create_fresh_file(dir, name));
  OwnedFd to(created.fd);
  if (::lseek(opened.file.fd, 0, SEEK_SET) != 0) return Error{errno_text()};
  if (Status copied = copy_file_data(opened.file.fd, to.fd); !copied.ok()) {
    std::error_code ec;
    fs::remove(created.path, ec);
    return std::move(copied).take_error();
  }
  return created.path;
}

}  // namespace

Result<Json> stage_chat_attachment(AppState& state, const fs::path& path) {
  sweep_chat_attachments(state, now_millis());
  // Opened once, through the door of a file its caller names: a link the
  // agent's commands left in the workspace is refused, and every read below
  // comes from this descriptor.
  Result<OpenedFile> picked = open_caller_named_file(state, path);
  if (!picked.ok()) {
    if (picked.error_kind() == ErrorKind::Refused) return std::move(picked).take_error();
    return Error{"不是可发送的文件: " + path.string()};
  }
  const OpenedFile& opened = *picked;
  const uint64_t size = opened.size;
  const MimeGuess guess = guess_mime_type(path);
  if (guess.kind == "image") {
    ZARVO_TRY_ASSIGN(fs::path kept, keep_picked_picture(state, opened, path));
    Json record = image_attachment_record(kept, size);
    record["name"] = utf8_file_name(path).value_or("attachment");
    record["originalAbsolutePath"] = path.string();
    record["summary"] = path.string();
    register_chat_attachment(state, record);
    import_image_in_background(state, kept);
    return record;
  }
  Json record;
  if (is_audio_or_video_kind(guess.kind)) {
    // A recording or a video is not copied: one of the workspace is named
    // by where the opened file lies in it, so the tools reach it beneath
    // the workspace and not through its name again.
    std::optional<std::string> inside;
    if (auto root = workspace_root(state); root.ok()) inside = real_relative_inside(*root, opened.real_path);
    record =
        classify_chat_attachment(state, path, inside ? opened.real_path : path, size, inside, std::nullopt, &opened);
  } else {
    auto staged = stage_opened(state, opened, path);
    if (!staged.ok()) {
      if (staged.error_kind() == ErrorKind::Refused) return std::move(staged).take_error();
      return Error{staging_refusal_text(size)};
    }
    record = classify_chat_attachment(state, path, staged->path, size, staged->workspace_relative_path, std::nullopt);
  }
  register_chat_attachment(state, record);
  return record;
}

}  // namespace zarvo
