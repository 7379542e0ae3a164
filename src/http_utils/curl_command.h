// The safe way to hand curl a request: the url and every header (the
// Authorization header above all) go into a 0600 config file in a private
// working folder, read with "-K"; the body goes on standard input. Nothing
// secret and nothing large is ever on the command line, which every local
// user can read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace zarvo {

// A private folder (0700) in the temporary folder, removed with everything in
// it when the object goes away. Its name is the prefix, the process id, a
// time and a random part ("zarvo-curl-json-4242-…"), so that a later start can
// tell the folders of a process that ended without removing them. While it
// exists it is also listed for remove_live_curl_work_dirs.
class CurlWorkDir {
 public:
  // `prefix` is one of kCurlWorkDirPrefixes.
  static Result<CurlWorkDir> create(std::string_view prefix);
  CurlWorkDir(CurlWorkDir&& other) noexcept : path_(std::move(other.path_)), slot_(std::exchange(other.slot_, -1)) {
    other.path_.clear();
  }
  CurlWorkDir& operator=(CurlWorkDir&&) = delete;
  CurlWorkDir(const CurlWorkDir&) = delete;
  ~CurlWorkDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  CurlWorkDir(std::filesystem::path p, int slot) : path_(std::move(p)), slot_(slot) {}
  std::filesystem::path path_;
  int slot_ = -1;  // its entry in the list of live folders, -1 for none
};

// The prefixes of the working folders, and the files curl's requests leave
// in them: the config (which holds the Authorization header) and the
// response headers (which may hold cookies).
inline constexpr std::string_view kCurlWorkDirPrefixes[] = {"zarvo-curl-json-", "zarvo-curl-text-", "zarvo-stream-"};
inline constexpr const char* kCurlConfigFileName = "request.conf";
inline constexpr const char* kCurlResponseHeadersFileName = "response-headers.txt";

// Removes the files above and the folders of every request this process
// still runs. Async-signal-safe (no allocation, no lock), so the fatal-signal
// path may call it as well as an exit that does not unwind the threads.
void remove_live_curl_work_dirs() noexcept;

// Removes the working folders in the temporary folder that a process of this
// user left behind when it ended without removing them (a crash, a kill): the
// folder's process id names no running process. Folders of running processes
// (another instance's requests) stay. Answers how many were removed.
size_t remove_stale_curl_work_dirs();

// Seconds curl may take to connect, and the overall limit used when a caller
// gives none.
inline constexpr unsigned kCurlConnectTimeoutSeconds = 30;
inline constexpr unsigned kCurlDefaultMaxTimeSeconds = 600;
// The protocols curl may speak, for the first address and every redirect.
inline constexpr const char* kCurlProtocols = "=http,https";
// Bytes of reply kept when a caller names no cap of its own.
inline constexpr size_t kCurlDefaultMaxReplyBytes = size_t{256} << 20;

// Writes the config file "request.conf" (0600) with the url and the header
// lines; a line break in any of them is refused.
Result<std::filesystem::path> write_curl_request_config(const std::filesystem::path& dir, const std::string& url,
                                                        const std::vector<std::string>& header_lines);

// The text after "Authorization: Bearer " when the key is usable.
std::optional<std::string> usable_bearer_key(const std::optional<std::string>& key);

}  // namespace zarvo
