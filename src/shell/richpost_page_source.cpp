// The rich-post renderer's scheme: addresses, the page text it loads and the
// files it serves.
#include "shell/richpost_page_source.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "core/value_excerpt.h"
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

Result<fs::path> regular_real_file(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return Error{"not found: " + backquoted(path.string()), ErrorKind::NotFound};
  if (!fs::is_regular_file(fs::status(real, ec)) || ec)
    return Error{"not a regular file: " + backquoted(path.string())};
  return real;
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
    std::error_code ec;
    const fs::path root = fs::canonical(batch.package_dir, ec);
    if (ec) return Error{"the package folder does not read", ErrorKind::NotFound};
    ZARVO_TRY_ASSIGN(fs::path real, regular_real_file(root / fs::path(*relative).relative_path()));
    if (!real_path_lies_within(real, root)) return Error{"outside the package: " + backquoted(*relative)};
    // Every picture, sheet and font of a page asks here on the main loop:
    // the page files are resolved only until one matches.
    const bool is_page = std::any_of(batch.page_files.begin(), batch.page_files.end(), [&](const fs::path& page) {
      std::error_code page_ec;
      return fs::canonical(page, page_ec) == real && !page_ec;
    });
    return RichpostServedFile{real, content_type_for_path(real.string()), is_page};
  }
  if (auto absolute = decoded_rest(address, kMediaPrefix)) {
    if (!batch.confine_media) return Error{"media pictures are not served"};
    ZARVO_TRY_ASSIGN(fs::path confined, batch.confine_media(fs::path("/" + *absolute)));
    ZARVO_TRY_ASSIGN(fs::path real, regular_real_file(confined));
    std::string type = content_type_for_path(real.string());
    if (type.rfind("image/", 0) != 0) return Error{"not a picture: " + backquoted(*absolute)};
    return RichpostServedFile{real, type, false};
  }
  return Error{"refused: " + value_excerpt(address)};
}

Result<std::string> read_richpost_served_bytes(const fs::path& file, uint64_t limit) {
  std::error_code ec;
  const uint64_t size = fs::file_size(file, ec);
  if (ec) return Error{ec.message()};
  if (size > limit) return Error{"too large: " + backquoted(file.string())};
  std::ifstream in(file, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<uint64_t>(in.gcount()) != size) return Error{"could not read " + backquoted(file.string())};
  return bytes;
}

}  // namespace zarvo
