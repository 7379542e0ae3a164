// The curl working folder and config file.
#include "http_utils/curl_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// A curl config string in double quotes: backslash and quote escaped.
std::string config_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool has_line_break(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

Result<CurlWorkDir> CurlWorkDir::create(std::string_view prefix) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  if (nanos < 0) nanos = 0;
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) return Error{io_error_text(ec)};
  std::filesystem::create_directories(tmp, ec);
  if (ec) return Error{io_error_text(ec)};
  // The random suffix keeps two attempts of one nanosecond apart.
  std::string pattern = (tmp / (std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(nanos) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return Error{errno_error_text(errno)};
  return CurlWorkDir(std::filesystem::path(pattern));
}

CurlWorkDir::~CurlWorkDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Result<std::filesystem::path> write_curl_request_config(const std::filesystem::path& dir, const std::string& url,
                                                        const std::vector<std::string>& header_lines) {
  if (has_line_break(url)) return Error{"invalid request url: line breaks are not allowed"};
  std::string text = "url = " + config_quoted(url) + "\n";
  for (const auto& line : header_lines) {
    if (has_line_break(line)) return Error{"invalid request header: line breaks are not allowed"};
    text += "header = " + config_quoted(line) + "\n";
  }
  std::filesystem::path path = dir / "request.conf";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error{errno_error_text(errno)};
  if (auto written = write_all_to_fd(fd, text); !written.ok()) {
    ::close(fd);
    return std::move(written).take_error();
  }
  if (::close(fd) != 0) return Error{errno_error_text(errno)};
  return path;
}

std::optional<std::string> usable_bearer_key(const std::optional<std::string>& key) {
  if (!key || is_blank(*key)) return std::nullopt;
  return trim_text(*key);
}

}  // namespace zarvo
