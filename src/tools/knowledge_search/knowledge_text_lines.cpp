// The chunked UTF-8 line reader of the knowledge tool. ASCII is checked
// eight bytes at a time and line ends are found with memchr; only bytes
// above 0x7F are decoded one sequence at a time.
#include "tools/knowledge_search/knowledge_text_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/paths.h"
#include "core/utf8.h"

namespace zarvo {

namespace {

constexpr size_t kChunkBytes = 1024 * 1024;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The length of the longest prefix of `text` from `pos` on that is valid
// UTF-8; `cut` is set when it ends in a sequence that the text's end cuts
// short (which more bytes may complete).
size_t valid_utf8_prefix(std::string_view text, size_t pos, bool& cut) {
  cut = false;
  const size_t start = pos;
  const size_t size = text.size();
  while (pos < size) {
    while (pos + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, text.data() + pos, 8);
      if (word & kHighBits) break;
      pos += 8;
    }
    while (pos < size && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
    if (pos >= size) break;
    char32_t cp = 0;
    const size_t len = utf8_decode_at(text, pos, cp);
    if (len == 0) {
      cut = size - pos < 4;
      break;
    }
    pos += len;
  }
  return pos - start;
}

// Splits checked text into lines for the sink. A "\r" that ends what has
// been seen so far is held back until the next byte says whether it ends a
// line ("\r\n") or belongs to the text.
struct LineSplitter {
  TextLineSink& sink;
  bool pending_cr = false;
  bool line_open = false;

  void flush_pending() {
    if (!pending_cr) return;
    sink.text("\r");
    pending_cr = false;
    line_open = true;
  }

  // Text of a line whose end is not seen yet.
  void partial(std::string_view bytes) {
    if (bytes.empty()) return;
    flush_pending();
    line_open = true;
    if (bytes.back() == '\r') {
      pending_cr = true;
      bytes.remove_suffix(1);
    }
    if (!bytes.empty()) sink.text(bytes);
  }

  // The rest of a line up to its "\n", a "\r" before it already dropped;
  // a "\r" held back from the last chunk ends the line when nothing else
  // came between.
  void complete(std::string_view bytes, bool dropped_cr) {
    if (bytes.empty() && !dropped_cr) {
      pending_cr = false;
    } else {
      flush_pending();
      if (!bytes.empty()) sink.text(bytes);
    }
    pending_cr = false;
    line_open = false;
    sink.line_end();
  }

  void take(std::string_view checked) {
    while (!checked.empty()) {
      const void* found = std::memchr(checked.data(), '\n', checked.size());
      if (!found) {
        partial(checked);
        return;
      }
      const size_t at = static_cast<const char*>(found) - checked.data();
      std::string_view line = checked.substr(0, at);
      const bool dropped_cr = !line.empty() && line.back() == '\r';
      if (dropped_cr) line.remove_suffix(1);
      complete(line, dropped_cr);
      checked.remove_prefix(at + 1);
    }
  }

  void finish() {
    flush_pending();
    if (line_open) sink.line_end();
  }
};

}  // namespace

Result<bool> stream_text_lines(int fd, TextLineSink& sink) {
  LineSplitter splitter{sink};
  // One buffer a thread, kept between files: a search reads many small ones.
  thread_local std::unique_ptr<char[]> chunk_buffer(new char[kChunkBytes + 4]);
  char* const buffer = chunk_buffer.get();
  size_t carried = 0;  // bytes of a cut sequence kept from the last chunk
  bool at_end = false;
  while (!at_end) {
    const ssize_t got = ::read(fd, buffer + carried, kChunkBytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_error_text(errno));
    }
    at_end = got == 0;
    const std::string_view data(buffer, carried + static_cast<size_t>(got));
    bool cut = false;
    const size_t valid = valid_utf8_prefix(data, 0, cut);
    splitter.take(data.substr(0, valid));
    if (valid < data.size()) {
      // A sequence cut by the chunk's end waits for the next chunk.
      if (!cut || at_end) return false;
      carried = data.size() - valid;
      std::memmove(buffer, data.data() + valid, carried);
    } else {
      carried = 0;
    }
  }
  splitter.finish();
  return true;
}

}  // namespace zarvo
