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

Status copy_image_to_clipboard(const OpenedFile& image, const fs::path& named, const NativeImageClipboard& native) {
  const fs::path opened = opened_file_name(image);
  if (native) {
    ZARVO_TRY_ASSIGN(bool copied, native(opened));
    if (copied) return ok_status();
  }
  auto mime = fallback_mime(named);
  if (!mime) return Error{unsupported_format(named)};
  // A description of its own, read from the start.
  Descriptor input(::open(opened.c_str(), O_RDONLY | O_CLOEXEC));
  if (input.get() < 0) return Error{errno_error_text(errno)};
  Result<QuietExit> status =
      under_wayland() ? run_program_quietly({"wl-copy", "--type", *mime}, input.get())
                      : run_program_quietly({"xclip", "-selection", "clipboard", "-t", *mime, "-i"}, input.get());
  if (!status.ok()) return std::move(status).take_error();
  if (!status->success()) return Error{unsupported_format(named)};
  return ok_status();
}

}  // namespace zarvo
