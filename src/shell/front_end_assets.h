// The embedded front end: every built file of the web front end, compressed
// with Brotli into the program, looked up by path and served to the window
// with the entry-page fallbacks of a single-page application.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

struct FrontEndAsset {
  std::string_view path;          // "/assets/index-abc.js": leading "/", "/"-separated
  std::span<const uint8_t> data;  // Brotli-compressed bytes
};

struct FrontEndAssetTable {
  std::span<const FrontEndAsset> entries;           // sorted by path
  std::span<const std::string_view> script_hashes;  // "'sha256-<base64>'" per script
  std::map<std::string, std::vector<std::string>> page_script_hashes;
};

// The table built into this program from the front end's build output.
const FrontEndAssetTable& embedded_front_end_assets();

// Leading "/" added, backslashes turned into "/".
std::string normalize_asset_key(std::string_view key);

// The decompressed bytes of the entry whose path equals the normalised key;
// unset when there is none or its content does not decompress.
std::optional<std::string> lookup_asset(const FrontEndAssetTable& table, std::string_view key);

// Every entry's path with its compressed bytes.
std::vector<std::pair<std::string_view, std::span<const uint8_t>>> list_assets(const FrontEndAssetTable& table);

// The script hashes followed by the page's own list.
std::vector<std::string> script_hashes_for_page(const FrontEndAssetTable& table, std::string_view key);

struct ServedAsset {
  std::string key;  // the entry that answered, without the leading "/"
  std::string bytes;
  std::string content_type;
};

// The answer to a front-end request path: the path, then path + ".html", then
// path + "/index.html", then the entry page. Unset only when the table has no
// entry page at all.
std::optional<ServedAsset> serve_front_end_asset(const FrontEndAssetTable& table, std::string_view request_path);

std::string content_type_for_path(std::string_view path);

// Brotli decompression of one stored content.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> data);

}  // namespace zarvo
