// The probe's JSON text forms, reading with a nesting budget and whole-file writes.
#include "bin/zarvo_runtime_probe/probe_json.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace probe {

namespace {

template <class J>
Result<std::string> dump_text(const J& value, int indent) {
  try {
    return value.dump(indent, ' ', false, J::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

// The deepest nesting of arrays and objects in the text, strings skipped.
size_t nesting_depth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return deepest;
}

std::string errno_text(int error) { return std::generic_category().message(error); }

}  // namespace

Result<std::string> pretty_json(const Json& value) { return dump_text(value, 2); }
Result<std::string> pretty_json(const OrderedJson& value) { return dump_text(value, 2); }
Result<std::string> compact_json(const Json& value) { return dump_text(value, -1); }
Result<std::string> compact_json(const OrderedJson& value) { return dump_text(value, -1); }

std::string compact_json_or_display(const Json& value) {
  Result<std::string> text = compact_json(value);
  if (text) return *text;
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_json_text(std::string_view text) {
  if (nesting_depth(text) > kJsonNestingBudget)
    return fail("JSON nests deeper than " + std::to_string(kJsonNestingBudget) + " levels");
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

Status write_file_whole(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno_text(errno));
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t wrote = ::write(fd, at, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      int error = wrote < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temporary.c_str());
      return fail(errno_text(error));
    }
    at += wrote;
    left -= static_cast<size_t>(wrote);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return fail(errno_text(error));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return fail(errno_text(error));
  }
  return done();
}

Status write_json_file(const fs::path& path, const Json& value) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  Result<std::string> text = pretty_json(value);
  if (!text) return text.take_error();
  Status written = write_file_whole(path, *text);
  if (!written) return fail("failed to write " + path.string() + ": " + written.error());
  return done();
}

unsigned long long now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<unsigned long long>(ms);
}

}  // namespace probe
