// Build-time generator of the embedded front end: reads every file of the
// front end's build output (plus named extra files), compresses each with
// Brotli, stores identical contents once, computes the script hashes and
// writes one C++ source with the sorted table.
//
//   embed_front_end <output.cpp> <dist folder> [/key=<file> ...]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace fs = std::filesystem;

static std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

static std::string compress(const std::string& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  int quality = data.size() > (4u << 20) ? 9 : BROTLI_MAX_QUALITY;
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    std::cerr << "brotli compression failed\n";
    std::exit(1);
  }
  out.resize(size);
  return out;
}

static std::string script_hash(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  unsigned char encoded[64];
  int n = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), n) + "'";
}

static std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: embed_front_end <output.cpp> <dist folder> [/key=<file> ...]\n";
    return 2;
  }
  std::map<std::string, fs::path> files;  // sorted by key: the table's lookup order
  fs::path dist = argv[2];
  if (fs::is_directory(dist)) {
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
      if (!entry.is_regular_file()) continue;
      files["/" + fs::relative(entry.path(), dist).generic_string()] = entry.path();
    }
  }
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    if (eq == std::string::npos || arg.empty() || arg[0] != '/') {
      std::cerr << "bad extra file argument: " << arg << "\n";
      return 2;
    }
    files[arg.substr(0, eq)] = arg.substr(eq + 1);
  }
  if (!files.contains("/index.html")) {
    std::cerr << "the front end has no /index.html\n";
    return 1;
  }

  std::map<std::string, size_t> blob_of_content;
  std::vector<std::string> blobs;
  std::vector<std::pair<std::string, size_t>> entries;
  std::vector<std::string> hashes;
  for (const auto& [key, path] : files) {
    std::string data = read_all(path);
    auto [it, inserted] = blob_of_content.emplace(data, blobs.size());
    if (inserted) blobs.push_back(compress(data));
    entries.emplace_back(key, it->second);
    if (key.ends_with(".js") || key.ends_with(".mjs")) hashes.push_back(script_hash(data));
  }

  std::ofstream out(argv[1], std::ios::binary);
  out << "// Generated at build time from the front end's build output. Do not edit.\n";
  out << "#include \"shell/front_end_assets.h\"\n\nnamespace zarvo {\nnamespace {\n";
  for (size_t b = 0; b < blobs.size(); ++b) {
    out << "const uint8_t kBlob" << b << "[] = {";
    for (size_t i = 0; i < blobs[b].size(); ++i) {
      if (i % 24 == 0) out << "\n";
      out << static_cast<unsigned>(static_cast<unsigned char>(blobs[b][i])) << ",";
    }
    out << "};\n";
  }
  out << "const FrontEndAsset kEntries[] = {\n";
  for (const auto& [key, blob] : entries)
    out << "  {\"" << escaped(key) << "\", {kBlob" << blob << ", sizeof(kBlob" << blob << ")}},\n";
  out << "};\nconst std::string_view kScriptHashes[] = {\n";
  for (const auto& hash : hashes) out << "  \"" << hash << "\",\n";
  if (hashes.empty()) out << "  \"\",\n";
  out << "};\n}  // namespace\n\n";
  out << "const FrontEndAssetTable& embedded_front_end_assets() {\n";
  out << "  static const FrontEndAssetTable table{kEntries, std::span<const std::string_view>(kScriptHashes, "
      << hashes.size() << "), {}};\n  return table;\n}\n\n}  // namespace zarvo\n";
  return out ? 0 : 1;
}
