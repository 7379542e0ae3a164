// The safe way to hand curl a request: the url and every header (the
// Authorization header above all) go into a 0600 config file in a private
// working folder, read with "-K"; the body goes on standard input. Nothing
// secret and nothing large is ever on the command line, which every local
// user can read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace zarvo {

// A private folder (0700) in the temporary folder, removed with everything in
// it when the object goes away.
class CurlWorkDir {
 public:
  static Result<CurlWorkDir> create(std::string_view prefix);
  CurlWorkDir(CurlWorkDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  CurlWorkDir& operator=(CurlWorkDir&&) = delete;
  CurlWorkDir(const CurlWorkDir&) = delete;
  ~CurlWorkDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit CurlWorkDir(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

// Seconds curl may take to connect, and the overall limit used when a caller
// gives none.
inline constexpr unsigned kCurlConnectTimeoutSeconds = 30;
inline constexpr unsigned kCurlDefaultMaxTimeSeconds = 600;

// Writes the config file "request.conf" (0600) with the url and the header
// lines; a line break in any of them is refused.
Result<std::filesystem::path> write_curl_request_config(const std::filesystem::path& dir, const std::string& url,
                                                        const std::vector<std::string>& header_lines);

// The text after "Authorization: Bearer " when the key is usable.
std::optional<std::string> usable_bearer_key(const std::optional<std::string>& key);

}  // namespace zarvo
