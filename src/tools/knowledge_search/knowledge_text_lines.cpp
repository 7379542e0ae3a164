// The chunked UTF-8 line reader of the knowledge tool.
#include "tools/knowledge_search/knowledge_text_lines.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/paths.h"
#include "core/utf8.h"

namespace zarvo {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

struct LineSplitter {
  TextLineSink& sink;
  bool pending_cr = false;
  bool line_open = false;

  void take(std::string_view bytes) {
    if (bytes.size() == 1 && bytes[0] == '\n') {
      pending_cr = false;
      sink.line_end();
      line_open = false;
      return;
    }
    if (pending_cr) sink.character("\r");
    line_open = true;
    pending_cr = bytes.size() == 1 && bytes[0] == '\r';
    if (!pending_cr) sink.character(bytes);
  }

  void finish() {
    if (pending_cr) sink.character("\r");
    if (line_open) sink.line_end();
  }
};

}  // namespace

Result<bool> stream_text_lines(int fd, TextLineSink& sink) {
  LineSplitter splitter{sink};
  std::string buffer;
  std::string chunk(kChunkBytes, '\0');
  bool at_end = false;
  while (!at_end) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_error_text(errno));
    }
    at_end = got == 0;
    buffer.append(chunk.data(), static_cast<size_t>(got));
    size_t i = 0;
    while (i < buffer.size()) {
      char32_t cp = 0;
      const size_t len = utf8_decode_at(buffer, i, cp);
      if (len == 0) {
        // A sequence cut by the chunk's end waits for the next chunk.
        if (!at_end && buffer.size() - i < 4) break;
        return false;
      }
      splitter.take(std::string_view(buffer).substr(i, len));
      i += len;
    }
    buffer.erase(0, i);
  }
  splitter.finish();
  return true;
}

}  // namespace zarvo
