// Base64 payloads to files.
#include "commands/chat_sessions_wander/base64_payload.h"

#include <unistd.h>

#include "chat/chat_attachment_staging.h"
#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"

namespace zarvo {

Result<std::string> decode_base64_payload(std::string_view text) {
  std::string_view trimmed = trim_view(text);
  std::string_view data = trimmed;
  if (size_t comma = trimmed.find(','); comma != std::string_view::npos) {
    std::string_view after = trim_view(trimmed.substr(comma + 1));
    if (!after.empty()) data = after;
  }
  if (data.size() > kBase64PayloadLimit) return Error{"数据超过 512 MB，无法接收。"};
  auto padded = decode_base64_strict(data, true);
  if (padded.ok()) return padded;
  auto unpadded = decode_base64_strict(data, false);
  if (unpadded.ok()) return unpadded;
  return Error{"base64 decode failed: " + unpadded.error()};
}

Result<std::filesystem::path> write_base64_payload_to_file(std::string_view text, const std::filesystem::path& dir,
                                                           const std::string& name) {
  ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_payload(text));
  ZARVO_TRY_ASSIGN(CreatedFile file, create_fresh_file(dir, name));
  Status written = write_all_to_fd(file.fd, bytes);
  if (written.ok() && ::fsync(file.fd) != 0) written = Error{"fsync failed"};
  ::close(file.fd);
  if (!written.ok()) {
    std::error_code ec;
    std::filesystem::remove(file.path, ec);
    return Error{written.error()};
  }
  return file.path;
}

}  // namespace zarvo
