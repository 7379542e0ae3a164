// Lookup and serving of the embedded front end.
#include "shell/front_end_assets.h"

#include <algorithm>

#include <brotli/decode.h>

#include "helpers/text_basics.h"

namespace zarvo {

std::string normalize_asset_key(std::string_view key) {
  std::string out;
  out.reserve(key.size() + 1);
  for (char c : key) out.push_back(c == '\\' ? '/' : c);
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

std::optional<std::string> brotli_decompress(std::span<const uint8_t> data) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!decoder) return std::nullopt;
  std::string out;
  size_t available_in = data.size();
  const uint8_t* next_in = data.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  uint8_t buffer[64 * 1024];
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = sizeof(buffer);
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof(buffer) - available_out);
  }
  BrotliDecoderDestroyInstance(decoder);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::optional<std::string> lookup_asset(const FrontEndAssetTable& table, std::string_view key) {
  std::string path = normalize_asset_key(key);
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                             [](const FrontEndAsset& entry, const std::string& p) { return entry.path < p; });
  if (it == table.entries.end() || it->path != path) return std::nullopt;
  return brotli_decompress(it->data);
}

std::vector<std::pair<std::string_view, std::span<const uint8_t>>> list_assets(const FrontEndAssetTable& table) {
  std::vector<std::pair<std::string_view, std::span<const uint8_t>>> out;
  for (const auto& entry : table.entries) out.emplace_back(entry.path, entry.data);
  return out;
}

std::vector<std::string> script_hashes_for_page(const FrontEndAssetTable& table, std::string_view key) {
  std::vector<std::string> out(table.script_hashes.begin(), table.script_hashes.end());
  auto it = table.page_script_hashes.find(normalize_asset_key(key));
  if (it != table.page_script_hashes.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

namespace {

// Pages are text: invalid UTF-8 sequences become U+FFFD.
std::string valid_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= bytes.size();
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (ok) {
      out.append(bytes, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string content_type_for_path(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (ends_with(path, ext)) return std::string(type);
  }
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_front_end_asset(const FrontEndAssetTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  for (const std::string& key : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    auto bytes = lookup_asset(table, key);
    if (!bytes) continue;
    ServedAsset served{key, std::move(*bytes), content_type_for_path(key)};
    if (ends_with(key, ".html")) served.bytes = valid_utf8(served.bytes);
    return served;
  }
  return std::nullopt;
}

}  // namespace zarvo
