// Clipboard image copy with its program fallback.
#include "file_refs/clipboard_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "file_refs/quiet_program.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::string unsupported_format(const fs::path& path) {
  std::string extension = path.extension().native();
  if (!extension.empty()) extension.erase(0, 1);
  if (extension.empty() || !is_valid_utf8(extension)) extension = "unknown";
  return "无法将图片复制到剪贴板：暂不支持该图片格式 (" + extension + ")";
}

std::optional<std::string> fallback_mime(const fs::path& path) {
  std::string extension = path.extension().native();
  if (extension.empty() || !is_valid_utf8(extension)) return std::nullopt;
  extension = text_ascii_lower(extension.substr(1));
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  return std::nullopt;
}

bool under_wayland() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Status copy_image_to_clipboard(const fs::path& path, const NativeImageClipboard& native) {
  // Only a regular file is handed on: opening a named pipe would block.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return Error{unsupported_format(path)};
  if (native) {
    ZARVO_TRY_ASSIGN(bool copied, native(path));
    if (copied) return ok_status();
  }
  auto mime = fallback_mime(path);
  if (!mime) return Error{unsupported_format(path)};
  Result<QuietExit> status = QuietExit{};
  if (under_wayland()) {
    Descriptor image(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (image.get() < 0) return Error{errno_error_text(errno)};
    status = run_program_quietly({"wl-copy", "--type", *mime}, image.get());
  } else {
    status = run_program_quietly({"xclip", "-selection", "clipboard", "-t", *mime, "-i", path.native()});
  }
  if (!status.ok()) return std::move(status).take_error();
  if (!status->success()) return Error{unsupported_format(path)};
  return ok_status();
}

}  // namespace zarvo
