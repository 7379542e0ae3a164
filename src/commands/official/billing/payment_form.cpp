// The payment form opener. A page goes into the data folder's private
// temporary folder under a name nobody else can take beforehand, so no other
// local user can plant or read it.
#include "commands/official/billing/payment_form.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "commands/system/desktop_services.h"
#include "core/paths.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

bool is_link(std::string_view text) { return starts_with(text, "http://") || starts_with(text, "https://"); }

Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Error{errno_error_text(errno)};
    text.remove_prefix(size_t(written));
  }
  return ok_status();
}

// A new file "zarvo-payment-<millis>-<n>.html" holding the page.
Result<std::filesystem::path> write_payment_page(std::string_view page, const std::filesystem::path& data_dir) {
  static std::atomic<uint64_t> counter{0};
  const std::filesystem::path dir = payment_forms_dir(data_dir);
  ZARVO_TRY_STATUS(create_private_dirs(dir));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path = dir / ("zarvo-payment-" + std::to_string(std::max<int64_t>(now_millis(), 0)) + "-" +
                                        std::to_string(counter.fetch_add(1)) + ".html");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return Error{errno_error_text(errno)};
    Status written = write_all(fd, page);
    if (written.ok() && ::fsync(fd) != 0) written = Error{errno_error_text(errno)};
    ::close(fd);
    if (!written.ok()) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      return Error{written.error()};
    }
    return path;
  }
  return Error{errno_error_text(EEXIST)};
}

}  // namespace

std::filesystem::path payment_forms_dir(const std::filesystem::path& data_dir) {
  return data_dir / "tmp" / "payment-forms";
}

Result<std::string> open_payment_form(std::string_view form, const std::filesystem::path& data_dir) {
  const std::string text = trim_text(form);
  if (text.empty()) return Error{kPaymentFormEmpty};
  auto opener = current_desktop_services().open_target;
  if (is_link(text)) {
    ZARVO_TRY_STATUS(opener(text));
    return std::string("external-url");
  }
  ZARVO_TRY_ASSIGN(std::filesystem::path page, write_payment_page(text, data_dir));
  ZARVO_TRY_STATUS(opener(page.string()));
  return std::string("external-html");
}

}  // namespace zarvo
