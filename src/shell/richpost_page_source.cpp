// The rich-post renderer's scheme: addresses, the page text it loads and the
// files it serves.
#include "shell/richpost_page_source.h"

#include <algorithm>
#include <cctype>

#include "core/value_excerpt.h"
#include "file_refs/opened_files.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "shell/front_end_assets.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPackagePrefix = "zarvo-richpost://package/";
constexpr std::string_view kMediaPrefix = "zarvo-richpost://media/";

// Percent-encodes everything but unreserved characters and "/".
std::string encode_path(std::string_view path) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// The address's path part, decoded; its query and fragment dropped.
std::optional<std::string> decoded_rest(std::string_view address, std::string_view prefix) {
  if (address.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = address.substr(prefix.size());
  if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  std::string decoded = percent_decode(rest);
  if (decoded.empty() || decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

constexpr std::string_view kOpeners[] = {"\"", "'", "(", "(\"", "('"};

void replace_opening(std::string& text, std::string_view opener) {
  const std::string from = std::string(opener) + "file:///";
  const std::string to = std::string(opener) + std::string(kMediaPrefix);
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string richpost_page_address(const fs::path& package_dir, const fs::path& page_file) {
  return std::string(kPackagePrefix) + encode_path(page_file.lexically_relative(package_dir).generic_string());
}

std::string prepare_richpost_page_document(std::string_view html) {
  std::string text(html);
  for (std::string_view opener : kOpeners) replace_opening(text, opener);
  const std::string policy = std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                             kRichpostPagePolicy + "\">" +
                             "<meta http-equiv=\"x-dns-prefetch-control\" content=\"off\">";
  // Before anything of the page: what a master or block holds comes later.
  size_t head = text.find("<head>");
  if (head != std::string::npos) {
    text.insert(head + 6, policy);
  } else {
    text.insert(0, policy);
  }
  return text;
}

std::vector<fs::path> richpost_media_paths(std::string_view html) {
  std::vector<fs::path> out;
  const std::string prepared = prepare_richpost_page_document(html);
  size_t pos = 0;
  while ((pos = prepared.find(kMediaPrefix, pos)) != std::string::npos) {
    pos += kMediaPrefix.size();
    size_t end = prepared.find_first_of("\"')?# \t\r\n<>", pos);
    std::string decoded = percent_decode(std::string_view(prepared).substr(pos, end - pos));
    if (decoded.empty() || decoded.find('\0') != std::string::npos) continue;
    fs::path path("/" + decoded);
    if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
  }
  return out;
}

Result<RichpostServedFile> resolve_richpost_address(const RichpostRenderBatch& batch, std::string_view address) {
  if (auto relative = decoded_rest(address, kPackagePrefix)) {
    // Only beneath the package folder the channel opened: by the package's
    // name a folder above it exchanged for a link would lead elsewhere.
    if (!batch.package_folder) return Error{"the package folder is not held", ErrorKind::NotFound};
    const fs::path& root = batch.package_folder->real_path;
    const fs::path asked = fs::path(*relative).relative_path();
    auto opened = open_file_beneath(batch.package_folder->named / asked, *batch.package_folder);
    if (!opened.ok() || !*opened)
      return Error{"not a regular file inside the package: " + backquoted(*relative), ErrorKind::NotFound};
    RichpostMediaFile file = std::make_shared<const OpenedFile>(std::move(**opened));
    if (!real_path_lies_within(file->real_path, root)) return Error{"outside the package: " + backquoted(*relative)};
    // Every picture, sheet and font of a page asks here on the main loop: a
    // page is told by the address it is loaded under, never by its name on
    // disk looked at again.
    const fs::path asked_place = asked.lexically_normal();
    const bool is_page = std::any_of(batch.page_files.begin(), batch.page_files.end(), [&](const fs::path& page) {
      return page.lexically_relative(batch.package_dir).lexically_normal() == asked_place;
    });
    std::string type = content_type_for_path(file->real_path.string());
    return RichpostServedFile{std::move(file), std::move(type), is_page};
  }
  if (auto absolute = decoded_rest(address, kMediaPrefix)) {
    if (!batch.confine_media) return Error{"media pictures are not served"};
    ZARVO_TRY_ASSIGN(RichpostMediaFile file, batch.confine_media(fs::path("/" + *absolute)));
    if (!file) return Error{"not a picture: " + backquoted(*absolute)};
    std::string type = content_type_for_path(file->real_path.string());
    if (type.rfind("image/", 0) != 0) return Error{"not a picture: " + backquoted(*absolute)};
    return RichpostServedFile{std::move(file), std::move(type), false};
  }
  return Error{"refused: " + value_excerpt(address)};
}

Result<std::string> read_richpost_served_bytes(const RichpostServedFile& served, uint64_t limit) {
  if (!served.file) return Error{"nothing is served"};
  auto bytes = read_opened_file(*served.file, limit);
  if (!bytes.ok() && bytes.error_kind() == ErrorKind::InvalidInput)
    return Error{"too large: " + backquoted(served.file->real_path.string())};
  if (!bytes.ok()) return Error{"could not read " + backquoted(served.file->real_path.string())};
  return bytes;
}

}  // namespace zarvo
