// Streaming a knowledge file's text line by line: the file is read in large
// chunks, checked as UTF-8 and handed over as runs of whole characters, so a
// search or a read of a large file holds only what it keeps.
#pragma once

#include <string_view>

#include "core/result.h"

namespace zarvo {

// A line ends at "\n"; a "\r" right before it is dropped; a last line
// without "\n" counts, and no empty line follows a final "\n". A line's text
// arrives as one or more runs (never empty, never holding "\n", never
// cutting a character), then its end.
class TextLineSink {
 public:
  virtual ~TextLineSink() = default;
  virtual void text(std::string_view run) = 0;
  virtual void line_end() = 0;
};

// Reads `fd` to its end. True when the whole file was valid UTF-8 (every
// character and line was handed over), false at the first invalid sequence
// (what came before it was handed over); a read failure gives its text.
Result<bool> stream_text_lines(int fd, TextLineSink& sink);

}  // namespace zarvo
