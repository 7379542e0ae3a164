// What the rich-post page renderer's own scheme ("zarvo-richpost:") serves:
// the page document with its Content-Security-Policy put first and its
// figures' file URLs turned to the scheme, files whose real path lies in the
// package folder, and media pictures the batch's confinement admits. Every
// other address is refused, so a page drawn never reaches past the machine.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/system/desktop_services.h"
#include "core/result.h"

namespace zarvo {

inline constexpr const char* kRichpostScheme = "zarvo-richpost";
inline constexpr const char* kRichpostPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data: zarvo-richpost:; font-src data:";

// The address a page file of the package is loaded under.
std::string richpost_page_address(const std::filesystem::path& package_dir, const std::filesystem::path& page_file);

// The page's text as the renderer loads it: the policy (and DNS prefetching
// off) as the first elements of its head, and every "file:///" address that opens an attribute value or
// a CSS url() turned into the scheme's media address.
std::string prepare_richpost_page_document(std::string_view html);

// The local paths of the "file:///" addresses that document turns into media
// addresses (decoded, each once), so that their confinement is settled
// before the page loads.
std::vector<std::filesystem::path> richpost_media_paths(std::string_view html);

// The file served, opened once: what is read is what was judged.
struct RichpostServedFile {
  RichpostMediaFile file;
  std::string content_type;
  bool is_page = false;
};

// The file an address names, opened, or why it is refused: a package
// address must lead to a regular file opened beneath the package folder's
// real path (no link leading out followed), a media address to a regular
// picture file the batch opened and judged.
Result<RichpostServedFile> resolve_richpost_address(const RichpostRenderBatch& batch, std::string_view address);

// The served file's bytes, read through its descriptor, at most `limit` of
// them.
Result<std::string> read_richpost_served_bytes(const RichpostServedFile& served, uint64_t limit);

}  // namespace zarvo
