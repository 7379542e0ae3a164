// The streamed line search. A line is matched piece by piece: its text is
// lower-cased in segments that end after ASCII white space (which no casing
// context crosses, so the pieces lower-case as the whole line would), and
// the query is looked for across the seam with the tail of the previous
// segment. A file's hits are kept only once the whole file proved valid
// UTF-8.
#include "tools/knowledge_search/knowledge_line_search.h"

#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "tools/knowledge_search/knowledge_text_lines.h"

namespace zarvo {

namespace {

// A segment without white space is lower-cased once it reaches this size.
constexpr size_t kSegmentBytes = 64 * 1024;

bool ends_segment(std::string_view bytes) {
  return bytes.size() == 1 && (bytes[0] == ' ' || bytes[0] == '\t' || bytes[0] == '\v' || bytes[0] == '\f' ||
                               bytes[0] == '\r');
}

class LineMatcher final : public TextLineSink {
 public:
  LineMatcher(std::string query_lower, size_t capacity, size_t snippet_chars)
      : query_(std::move(query_lower)), capacity_(capacity), snippet_chars_(snippet_chars) {}

  std::vector<KnowledgeLineHit> hits;

  void character(std::string_view bytes) override {
    if (hits.size() >= capacity_) return;  // the rest of the file is only validated
    size_t space_len = 0;
    const bool space = is_space_char_at(bytes, 0, space_len);
    if (!(leading_ && space)) {
      leading_ = false;
      if (head_chars_ < snippet_chars_) {
        head_.append(bytes);
        ++head_chars_;
      } else if (!space) {
        more_after_head_ = true;
      }
    }
    if (matched_) return;
    segment_.append(bytes);
    if (ends_segment(bytes) || segment_.size() >= kSegmentBytes) flush_segment();
  }

  void line_end() override {
    ++line_;
    if (hits.size() >= capacity_) return;
    if (!matched_) flush_segment();
    if (matched_) {
      std::string snippet = more_after_head_ ? head_ : std::string(trim_view(head_));
      hits.push_back(KnowledgeLineHit{0, line_, std::move(snippet)});
    }
    leading_ = true;
    head_.clear();
    head_chars_ = 0;
    more_after_head_ = false;
    matched_ = false;
    segment_.clear();
    tail_.clear();
  }

 private:
  void flush_segment() {
    if (segment_.empty()) return;
    std::string window = tail_ + unicode_lower(segment_);
    segment_.clear();
    if (window.find(query_) != std::string::npos) {
      matched_ = true;
      tail_.clear();
      return;
    }
    const size_t keep = query_.size() > 1 ? query_.size() - 1 : 0;
    tail_ = window.size() > keep ? window.substr(window.size() - keep) : window;
  }

  std::string query_;
  size_t capacity_;
  size_t snippet_chars_;
  uint64_t line_ = 0;
  bool leading_ = true;
  std::string head_;
  size_t head_chars_ = 0;
  bool more_after_head_ = false;
  bool matched_ = false;
  std::string segment_;
  std::string tail_;
};

}  // namespace

std::vector<KnowledgeLineHit> search_knowledge_lines(const std::filesystem::path& root,
                                                     const std::vector<KnowledgeFileEntry>& files,
                                                     std::string_view query, size_t limit, size_t snippet_chars) {
  const std::string query_lower = unicode_lower(query);
  std::vector<KnowledgeLineHit> hits;
  for (size_t index = 0; index < files.size() && hits.size() < limit; ++index) {
    const KnowledgeFileEntry& entry = files[index];
    if (!is_text_like_extension(entry.absolute_path)) continue;
    auto file = open_knowledge_file(root, entry.absolute_path, entry.relative_path);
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
