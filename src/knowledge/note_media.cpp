// Note media: the Xiaohongshu page scrape and saving one medium into a note
// folder held open. Web addresses go through the checked download (public
// addresses only, bounded in size and time) into a private temporary folder,
// and every medium is copied beneath the note's folder into a temporary
// beside its name that is renamed into place once whole.
#include "knowledge/note_media.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "file_refs/file_import.h"
#include "file_refs/opened_files.h"
#include "helpers/owned_fd.h"
#include "helpers/stored_path.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "file_refs/asset_url.h"
#include "helpers/private_scratch.h"
#include "http_utils/checked_download.h"
#include "knowledge/knowledge_ingest_helpers.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::string_view media_label(NoteMediaKind kind) { return kind == NoteMediaKind::Image ? "图片" : "视频"; }

// At most `limit` bytes of `text` from `start`, ending on a character boundary.
std::string_view char_window(std::string_view text, size_t start, size_t limit) {
  size_t end = std::min(text.size(), start + limit);
  while (end > start && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(start, end - start);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view trim_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

std::optional<std::string> page_poster(std::string_view page) {
  size_t at = page.find("xgplayer-poster");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view window = char_window(page, at, 1600);
  size_t open = window.find("url(");
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = window.find(')', open + 4);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = trim_view(window.substr(open + 4, close - open - 4));
  inner = trim_char(trim_char(inner, '"'), '\'');
  std::string text = trim_text(replace_all(inner, "&quot;", ""));
  if (text.empty()) return std::nullopt;
  return normalize_page_media_url(decode_js_escapes(text));
}

std::vector<std::string> page_images(std::string_view page, std::string_view key) {
  std::vector<std::string> images;
  for (const std::string& value : scrape_json_string_values(page, key, 8))
    if (auto url = normalize_page_media_url(value)) images.push_back(std::move(*url));
  return images;
}

std::optional<std::string> fetch_page_text(std::string_view page_url) {
  PrivateScratch dir("page");
  if (dir.path().empty()) return std::nullopt;
  fs::path file = dir.path() / "page.html";
  if (!checked_download(std::string(page_url), file, kNotePageMaxBytes, kNotePageTimeLimit).ok()) return std::nullopt;
  auto bytes = read_file_text(file, kNotePageMaxBytes);
  if (!bytes.ok()) return std::nullopt;
  return utf8_lossy(bytes.value());
}

// Whether `needle` occurs anywhere in the file, read in pieces.
bool file_contains(const fs::path& file, std::string_view needle) {
  std::ifstream in(file, std::ios::binary);
  if (!in || needle.empty()) return false;
  std::string carried;
  std::string chunk(1 << 20, '\0');
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    std::string scanned = carried + chunk.substr(0, static_cast<size_t>(got));
    if (scanned.find(needle) != std::string::npos) return true;
    size_t keep = std::min(scanned.size(), needle.size() - 1);
    carried = scanned.substr(scanned.size() - keep);
  }
  return false;
}

std::string file_signature_extension(const fs::path& file, NoteMediaKind kind) {
  std::string head(12, '\0');
  std::ifstream in(file, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return media_extension_from_signature(
      head, [&](std::string_view needle) { return file_contains(file, needle); }, kind);
}

std::string relative_media_path(std::string_view sub_folder, std::string_view name, std::string_view ext) {
  return to_forward_slashes(std::string(sub_folder) + "/" + std::string(name) + "." + std::string(ext));
}

}  // namespace

NoteMediaPlan note_media_plan_from_assets(const KnowledgeEntryAssetsInput& assets) {
  return NoteMediaPlan{assets.image_urls, assets.cover_url, assets.video_url, assets.thumbnail_url};
}

NoteMediaPlan xiaohongshu_plan_from_page(const KnowledgeEntryAssetsInput& assets, std::string_view page) {
  std::optional<std::string> video = first_page_media_url(scrape_json_string_values(page, "masterUrl", 4));
  if (!video) {
    if (auto meta = scrape_meta_property_content(page, "property=\"og:video\""))
      video = normalize_page_media_url(*meta);
  }
  std::vector<std::string> images = page_images(page, "urlDefault");
  if (images.empty()) images = page_images(page, "urlPre");
  std::optional<std::string> cover = page_poster(page);
  if (!cover && !images.empty()) cover = images.front();
  if (!cover) {
    if (auto meta = scrape_meta_property_content(page, "property=\"og:image\""))
      cover = normalize_page_media_url(*meta);
  }

  NoteMediaPlan plan;
  plan.cover_source = trimmed_non_blank(assets.cover_url);
  if (!plan.cover_source) plan.cover_source = cover;
  bool entry_images = std::any_of(assets.image_urls.begin(), assets.image_urls.end(),
                                  [](const std::string& url) { return !is_blank(url); });
  plan.image_sources = entry_images ? assets.image_urls : images;
  plan.video_source = trimmed_non_blank(assets.video_url);
  if (!plan.video_source) plan.video_source = video;
  plan.thumbnail_source = trimmed_non_blank(assets.thumbnail_url);
  return plan;
}

NoteMediaPlan fetch_xiaohongshu_page_media(const KnowledgeEntryAssetsInput& assets, std::string_view page_url) {
  std::optional<std::string> page = fetch_page_text(page_url);
  if (!page) return note_media_plan_from_assets(assets);
  return xiaohongshu_plan_from_page(assets, *page);
}

std::vector<std::string> scrape_json_string_values(std::string_view page, std::string_view key, size_t limit) {
  std::string pattern = "\"" + std::string(key) + "\":\"";
  std::vector<std::string> values;
  size_t from = 0;
  while (values.size() < limit) {
    size_t found = page.find(pattern, from);
    if (found == std::string_view::npos) break;
    size_t start = found + pattern.size();
    size_t end = std::string_view::npos;
    for (size_t i = start; i < page.size(); ++i) {
      if (page[i] == '\\') {
        ++i;
      } else if (page[i] == '"') {
        end = i;
        break;
      }
    }
    if (end == std::string_view::npos) break;
    std::string value = trim_text(decode_js_escapes(page.substr(start, end - start)));
    if (!value.empty()) values.push_back(std::move(value));
    from = end + 1;
  }
  return values;
}

std::optional<std::string> scrape_meta_property_content(std::string_view page, std::string_view marker) {
  size_t at = page.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view window = char_window(page, at, 1200);
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kOpeners = {
      {{"content=\"", "\""}, {"content='", "'"}, {"content=&quot;", "&quot;"}}};
  for (const auto& [opener, closer] : kOpeners) {
    size_t open = window.find(opener);
    if (open == std::string_view::npos) continue;
    size_t start = open + opener.size();
    size_t close = window.find(closer, start);
    if (close == std::string_view::npos) continue;
    std::string_view value = trim_view(window.substr(start, close - start));
    if (!value.empty()) return decode_js_escapes(value);
  }
  return std::nullopt;
}

std::string decode_js_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= text.size()) {
      out.push_back('\\');
      break;
    }
    char next = text[++i];
    switch (next) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        bool four_hex = text.size() - (i + 1) >= 4;
        for (size_t k = 1; four_hex && k <= 4; ++k) four_hex = is_hex_digit(text[i + k]);
        if (four_hex) {
          auto code = static_cast<char32_t>(std::stoul(std::string(text.substr(i + 1, 4)), nullptr, 16));
          if (code < 0xD800 || code > 0xDFFF) {
            utf8_append(out, code);
            i += 4;
          }
        }
        // Otherwise the backslash and the u are dropped; what follows is
        // read as ordinary text.
        break;
      }
      default: out.push_back(next); break;
    }
  }
  return out;
}

std::optional<std::string> normalize_page_media_url(std::string_view text) {
  std::string url = replace_all(trim_view(text), "&amp;", "&");
  if (starts_with(url, "http://") || starts_with(url, "https://")) return url;
  if (starts_with(url, "//")) return "https:" + url;
  return std::nullopt;
}

std::optional<std::string> first_page_media_url(const std::vector<std::string>& texts) {
  for (const std::string& text : texts)
    if (auto url = normalize_page_media_url(text)) return url;
  return std::nullopt;
}

std::string default_media_extension(NoteMediaKind kind) { return kind == NoteMediaKind::Image ? "png" : "mp4"; }

std::string media_extension_for_mime(std::string_view mime, NoteMediaKind kind) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTable = {{{"image/png", "png"},
                                                                                     {"image/jpg", "jpg"},
                                                                                     {"image/jpeg", "jpg"},
                                                                                     {"image/gif", "gif"},
                                                                                     {"image/bmp", "bmp"},
                                                                                     {"image/webp", "webp"},
                                                                                     {"image/svg+xml", "svg"},
                                                                                     {"video/mp4", "mp4"},
                                                                                     {"video/webm", "webm"},
                                                                                     {"video/quicktime", "mov"},
                                                                                     {"video/x-matroska", "mkv"}}};
  std::string lower = text_ascii_lower(trim_view(mime));
  for (const auto& [type, ext] : kTable)
    if (lower == type) return std::string(ext);
  return default_media_extension(kind);
}

std::optional<std::string> media_extension_for_file(const std::optional<std::string>& from_source,
                                                    const fs::path& path) {
  if (from_source) return from_source;
  std::string whole = path.extension().string();
  std::string_view ext = whole;
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  ext = trim_view(ext);
  if (ext.empty()) return std::nullopt;
  return text_ascii_lower(ext);
}

std::string media_extension_from_signature(std::string_view head, const std::function<bool(std::string_view)>& contains,
                                           NoteMediaKind kind) {
  if (starts_with(head, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (starts_with(head, "\xFF\xD8\xFF")) return "jpg";
  if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return "gif";
  if (head.size() >= 12 && starts_with(head, "RIFF") && head.substr(8, 4) == "WEBP") return "webp";
  if (starts_with(head, "BM")) return "bmp";
  if (starts_with(head, "<svg") || contains("<svg")) return "svg";
  if (starts_with(head, "\x1A\x45\xDF\xA3")) return contains("webm") ? "webm" : "mkv";
  if (head.size() >= 8 && head.substr(4, 4) == "ftyp") return contains("qt  ") ? "mov" : "mp4";
  return default_media_extension(kind);
}

Result<std::string> save_note_media(const HeldFolder& note, std::string_view sub_folder, std::string_view source,
                                    std::string_view name, NoteMediaKind kind) {
  std::string text = trim_text(source);
  if (text.empty()) return Error{"未提供可用的" + std::string(media_label(kind)) + "源"};
  std::string sub = to_forward_slashes(sub_folder);
  if (!sub.empty()) ZARVO_TRY_STATUS(note.make_folders(sub));

  if (starts_with(text, "data:")) {
    std::string_view rest = std::string_view(text).substr(5);
    size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return Error{"无效 data URL"};
    ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_lenient(rest.substr(comma + 1)));
    std::string_view header = rest.substr(0, comma);
    std::string ext = media_extension_for_mime(header.substr(0, header.find(';')), kind);
    std::string relative = relative_media_path(sub, name, ext);
    ZARVO_TRY_STATUS(note.write_file(relative, bytes, 0644, false));
    return relative;
  }

  if (starts_with(text, "http://") || starts_with(text, "https://")) {
    // Fetched where no confined run reaches, then copied in beneath the
    // note's folder.
    PrivateScratch scratch("note-media");
    if (scratch.path().empty()) return Error{"无法创建临时文件夹"};
    const fs::path temp = scratch.path() / "media.part";
    uint64_t max_bytes = kind == NoteMediaKind::Image ? kNoteImageMaxBytes : kNoteVideoMaxBytes;
    ZARVO_TRY_STATUS(checked_download(text, temp, max_bytes, kNoteMediaTimeLimit));
    std::string ext = media_extension_from_source(text).value_or("");
    if (ext.empty()) ext = file_signature_extension(temp, kind);
    std::string relative = relative_media_path(sub, name, ext);
    OwnedFd fetched(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fetched.fd < 0) return Error{errno_error_text(errno)};
    ZARVO_TRY_STATUS(copy_descriptor_into_folder(fetched.fd, note, relative));
    return relative;
  }

  std::optional<fs::path> local = asset_url_to_local_path(text);
  const std::string missing = "未找到可用的" + std::string(media_label(kind)) + "源: " + text;
  if (!local) return Error{missing};
  fs::path file = resolve_stored_path(local->string());
  // Opened once: what the caller may name is judged on the file opened, and
  // that very file is copied.
  Result<OpenedFile> opened = open_caller_named_file(file);
  if (failed_with(opened, ErrorKind::NotFound)) return Error{missing};
  if (!opened.ok()) return std::move(opened).take_error();
  std::optional<std::string> from_source = media_extension_from_source(text);
  std::string ext = media_extension_for_file(from_source, file).value_or(default_media_extension(kind));
  std::string relative = relative_media_path(sub, name, ext);
  // The note's own saved file as its source copies nothing.
  if (std::optional<struct stat> held = note.entry(relative);
      held && S_ISREG(held->st_mode) && held->st_dev == opened->device && held->st_ino == opened->inode)
    return relative;
  ZARVO_TRY_STATUS(copy_descriptor_into_folder(opened->file.fd, note, relative));
  return relative;
}

}  // namespace zarvo
