// The streamed line search. A line is matched piece by piece: text without
// a byte above 0x7F is lower-cased byte by byte (ASCII has no casing
// context), other text in segments that end after ASCII white space (which
// no casing context crosses), so the pieces lower-case as the whole line
// would; the query is looked for across each seam with the tail of what came
// before. A file's hits are kept only once the whole file proved valid UTF-8.
#include "tools/knowledge_search/knowledge_line_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/utf8.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "tools/knowledge_search/knowledge_text_lines.h"

namespace zarvo {

namespace {

// A segment without white space is lower-cased once it reaches this size.
constexpr size_t kSegmentBytes = 64 * 1024;
// Plain ASCII this long after other text is matched byte by byte again.
constexpr size_t kPlainStretch = 256;

// ASCII white space: the blank and 0x09 to 0x0D (a line's runs never hold
// its "\n", so this is also what ends a lower-casing segment).
bool is_ascii_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the character at `i` is white space; `len` its length (1 for ASCII).
bool white_at(std::string_view text, size_t i, size_t& len) {
  len = 1;
  return static_cast<unsigned char>(text[i]) < 0x80 ? is_ascii_white(text[i]) : is_space_char_at(text, i, len);
}

constexpr std::array<char, 256> ascii_lower_table() {
  std::array<char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
  return table;
}
constexpr std::array<char, 256> kAsciiLower = ascii_lower_table();

// Lower-cases the ASCII letters of a text eight bytes at a time: a byte from
// 'A' to 'Z' gains 0x20 (in a word of ASCII no sum carries into the next
// byte); a word holding other bytes goes byte by byte, which leave those.
void ascii_lower_in_place(std::string& text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & (0x80 * kOnes)) {
      for (size_t j = i; j < i + 8; ++j) text[j] = kAsciiLower[static_cast<unsigned char>(text[j])];
      continue;
    }
    const uint64_t at_least_a = word + (0x80 - 'A') * kOnes;
    const uint64_t past_z = word + (0x80 - 'Z' - 1) * kOnes;
    word |= ((at_least_a & ~past_z) & (0x80 * kOnes)) >> 2;
    std::memcpy(text.data() + i, &word, 8);
  }
  for (; i < text.size(); ++i) text[i] = kAsciiLower[static_cast<unsigned char>(text[i])];
}

// Whether every character of the lower-cased query is ASCII or has no case
// (CJK symbols, kana, ideographs, Hangul).
bool query_is_bytewise(std::string_view query) {
  for (size_t i = 0; i < query.size();) {
    char32_t cp = 0;
    const size_t len = utf8_decode_at(query, i, cp);
    if (len == 0) return false;
    if (cp >= 0x80 && !((cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3))) return false;
    i += len;
  }
  return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

size_t first_non_ascii(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return i;
  return text.size();
}

class LineMatcher final : public TextLineSink {
 public:
  LineMatcher(std::string query_lower, size_t capacity, size_t snippet_chars)
      : query_(std::move(query_lower)),
        capacity_(capacity),
        snippet_chars_(snippet_chars),
        start_bytes_(snippet_chars * 4 + 4),
        bytewise_(query_is_bytewise(query_)),
        caseless_(bytewise_ && std::none_of(query_.begin(), query_.end(),
                                            [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); })) {}

  std::vector<KnowledgeLineHit> hits;

  void text(std::string_view run) override {
    if (hits.size() >= capacity_) return;  // the rest of the file is only validated
    keep_start(run);
    if (!matched_) match(run);
  }

  void line_end() override {
    ++line_;
    if (hits.size() >= capacity_) return;
    if (!matched_) flush_segment();
    if (matched_) hits.push_back(KnowledgeLineHit{0, line_, snippet()});
    leading_ = true;
    start_.clear();
    start_full_ = false;
    more_after_start_ = false;
    matched_ = false;
    segment_.clear();
    word_bytes_ = 0;
    tail_.clear();
  }

 private:
  // The snippet is made only for a line that matched, from the start of the
  // line kept meanwhile: the bytes after its leading white space, enough for
  // the snippet's characters and one more, and whether anything but white
  // space came after what was kept.
  void keep_start(std::string_view run) {
    size_t i = 0;
    while (leading_ && i < run.size()) {
      size_t len = 1;
      const bool space = white_at(run, i, len);
      if (!space) {
        leading_ = false;
        break;
      }
      i += len;
    }
    if (leading_) return;
    if (!start_full_) {
      const size_t room = start_bytes_ - start_.size();
      size_t take = std::min(room, run.size() - i);
      while (i + take < run.size() && (static_cast<unsigned char>(run[i + take]) & 0xC0) == 0x80) ++take;
      start_.append(run.substr(i, take));
      i += take;
      if (start_.size() >= start_bytes_) start_full_ = true;
    }
    while (start_full_ && !more_after_start_ && i < run.size()) {
      size_t len = 1;
      const bool space = white_at(run, i, len);
      if (!space) more_after_start_ = true;
      i += len;
    }
  }

  // The line's first characters after its leading white space, trimmed
  // unless anything but white space follows them.
  std::string snippet() const {
    size_t i = 0;
    size_t chars = 0;
    while (i < start_.size() && chars < snippet_chars_) {
      size_t len = 1;
      while (i + len < start_.size() && (static_cast<unsigned char>(start_[i + len]) & 0xC0) == 0x80) ++len;
      i += len;
      ++chars;
    }
    std::string head = start_.substr(0, i);
    bool more = more_after_start_;
    for (size_t j = i; !more && j < start_.size();) {
      size_t len = 1;
      if (!white_at(start_, j, len)) more = true;
      j += len;
    }
    return more ? head : std::string(trim_view(head));
  }

  void match(std::string_view run) {
    if (bytewise_) {
      match_bytewise(run);
      return;
    }
    while (!run.empty() && !matched_) {
      if (segment_.empty()) {
        // Whole words of plain ASCII: everything up to the last ASCII white
        // space before the first other character (or before the run's end,
        // whose last word may go on in the next run).
        size_t plain = first_non_ascii(run);
        while (plain > 0 && !is_ascii_white(run[plain - 1])) --plain;
        if (plain > 0) {
          match_ascii(run.substr(0, plain));
          run.remove_prefix(plain);
          continue;
        }
      }
      // Other text is lower-cased in segments that end after ASCII white
      // space, or once a stretch without white space reaches the segment
      // size (on a character's end). A segment runs on until plain ASCII
      // words long enough for the loop above follow.
      size_t cut = 0;
      size_t ascii_run = 0;
      size_t word = word_bytes_;
      for (size_t i = 0; i < run.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(run[i]);
        ascii_run = c < 0x80 ? ascii_run + 1 : 0;
        if (is_ascii_white(static_cast<char>(c))) {
          cut = i + 1;
          word = 0;
          if (ascii_run >= kPlainStretch) break;
          continue;
        }
        if (++word >= kSegmentBytes &&
            (i + 1 == run.size() || (static_cast<unsigned char>(run[i + 1]) & 0xC0) != 0x80)) {
          cut = i + 1;
          break;
        }
      }
      if (cut == 0) {
        segment_.append(run);
        word_bytes_ = word;
        return;
      }
      segment_.append(run.substr(0, cut));
      run.remove_prefix(cut);
      word_bytes_ = 0;
      flush_segment();
    }
  }

  // A query of ASCII and caseless characters is found in the text with only
  // its ASCII lower-cased and the two characters that lower-case into ASCII
  // written as they lower-case: every other character lower-cases into
  // characters the query cannot hold, so the same places match.
  void match_bytewise(std::string_view run) {
    // Without ASCII letters nothing the text lower-cases into can match
    // but what stands in it already.
    if (caseless_) {
      look_in(run);
      return;
    }
    lowered_.assign(run);
    ascii_lower_in_place(lowered_);
    if (first_non_ascii(run) < run.size()) {
      replace_all(lowered_, "\xE2\x84\xAA", "k");      // the Kelvin sign
      replace_all(lowered_, "\xC4\xB0", "i\xCC\x87");  // the capital I with a dot
    }
    look_in(lowered_);
  }

  void match_ascii(std::string_view plain) {
    lowered_.assign(plain);
    ascii_lower_in_place(lowered_);
    look_in(lowered_);
  }

  void flush_segment() {
    if (segment_.empty()) return;
    std::string lowered = unicode_lower(segment_);
    segment_.clear();
    look_in(lowered);
  }

  // Looks for the query across the seam with what came before and in
  // `lowered`, then keeps the tail that a later piece may complete.
  void look_in(std::string_view lowered) {
    const size_t keep = query_.size() > 1 ? query_.size() - 1 : 0;
    seam_.assign(tail_);
    seam_.append(lowered.substr(0, std::min(lowered.size(), keep)));
    if (seam_.find(query_) != std::string::npos || lowered.find(query_) != std::string_view::npos) {
      matched_ = true;
      tail_.clear();
      return;
    }
    if (lowered.size() >= keep) {
      tail_.assign(lowered.substr(lowered.size() - keep));
    } else {
      seam_.assign(tail_);
      seam_.append(lowered);
      tail_.assign(seam_.size() > keep ? seam_.substr(seam_.size() - keep) : seam_);
    }
  }

  std::string query_;
  size_t capacity_;
  size_t snippet_chars_;
  uint64_t line_ = 0;
  size_t start_bytes_;
  bool bytewise_;
  bool caseless_;
  bool leading_ = true;
  std::string start_;
  bool start_full_ = false;
  bool more_after_start_ = false;
  bool matched_ = false;
  std::string segment_;
  size_t word_bytes_ = 0;  // of the segment, since its last white space
  std::string tail_;
  std::string lowered_;
  std::string seam_;
};

}  // namespace

std::vector<KnowledgeLineHit> search_knowledge_lines(const std::filesystem::path& root,
                                                     const std::vector<KnowledgeFileEntry>& files,
                                                     std::string_view query, size_t limit, size_t snippet_chars) {
  const std::string query_lower = unicode_lower(query);
  std::vector<KnowledgeLineHit> hits;
  KnowledgeRealPaths paths(root);
  for (size_t index = 0; index < files.size() && hits.size() < limit; ++index) {
    const KnowledgeFileEntry& entry = files[index];
    if (!is_text_like_extension(entry.absolute_path)) continue;
    auto file = open_knowledge_file(paths, entry.absolute_path, entry.relative_path);
    if (!file.ok()) continue;
    LineMatcher matcher(query_lower, limit - hits.size(), snippet_chars);
    auto valid = stream_text_lines(file->fd(), matcher);
    if (!valid.ok() || !*valid) continue;
    for (KnowledgeLineHit& hit : matcher.hits) {
      hit.file = index;
      hits.push_back(std::move(hit));
    }
  }
  return hits;
}

}  // namespace zarvo
