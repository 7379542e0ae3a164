// Knowledge Read: a window of a file's lines, one citation anchor, or one
// indexed block. The file is streamed: only the window's text is kept while
// every line is counted.
#include <limits>

#include "helpers/text_basics.h"
#include "tools/knowledge_search/knowledge_paths.h"
#include "tools/knowledge_search/knowledge_text_lines.h"
#include "tools/knowledge_search/knowledge_tool.h"
#include "tools/workspace_search/bounded_options.h"

namespace zarvo {

namespace {

constexpr std::string_view kRequiresPath = "Read(path=\"knowledge://...\") requires path";
constexpr uint64_t kReadDefaultLimit = 160;
constexpr uint64_t kReadMaxLimit = 400;
constexpr uint64_t kMaxCharsDefault = 8000;
constexpr uint64_t kMaxCharsMax = 20000;

// Keeps the lines [offset, offset + limit) joined by "\n", up to `max_chars`
// characters, and counts every line and the joined text's characters.
class WindowReader final : public TextLineSink {
 public:
  WindowReader(uint64_t offset, uint64_t limit, uint64_t max_chars)
      : first_(offset),
        end_(limit > std::numeric_limits<uint64_t>::max() - offset ? std::numeric_limits<uint64_t>::max()
                                                                    : offset + limit),
        max_chars_(max_chars) {}

  void character(std::string_view bytes) override {
    if (!in_window()) return;
    if (!line_started_) start_line();
    add(bytes);
  }

  void line_end() override {
    if (in_window() && !line_started_) start_line();
    line_started_ = false;
    ++lines_;
  }

  uint64_t total_lines() const { return lines_; }
  bool truncated() const { return joined_chars_ > max_chars_; }
  const std::string& content() const { return content_; }

 private:
  bool in_window() const { return lines_ >= first_ && lines_ < end_; }
  void start_line() {
    line_started_ = true;
    if (lines_ > first_) add("\n");
  }
  void add(std::string_view bytes) {
    if (joined_chars_ < max_chars_) content_.append(bytes);
    if (joined_chars_ <= max_chars_) ++joined_chars_;
  }

  uint64_t first_;
  uint64_t end_;
  uint64_t max_chars_;
  uint64_t lines_ = 0;
  uint64_t joined_chars_ = 0;
  bool line_started_ = false;
  std::string content_;
};

Result<Json> read_path(const KnowledgeScope& scope, const Json& arguments) {
  auto path = knowledge_text_argument(arguments, "path");
  if (!path) return make_error(std::string(kRequiresPath));
  const std::string relative = normalize_knowledge_path(scope.kind, *path);
  const uint64_t offset =
      json_bounded_usize(arguments, "offset", 0, std::numeric_limits<uint64_t>::max());
  const uint64_t limit = json_bounded_usize(arguments, "limit", kReadDefaultLimit, kReadMaxLimit);
  const uint64_t max_chars = json_bounded_usize(arguments, "maxChars", kMaxCharsDefault, kMaxCharsMax);
  ZARVO_TRY_ASSIGN(std::filesystem::path joined, resolve_knowledge_path(scope.root, relative));
  ZARVO_TRY_ASSIGN(KnowledgeFile file, open_knowledge_file(scope.root, joined, relative));
  WindowReader reader(offset, limit, max_chars);
  ZARVO_TRY_ASSIGN(bool valid, stream_text_lines(file.fd(), reader));
  if (!valid) return make_error("stream did not contain valid UTF-8");

  const uint64_t total = reader.total_lines();
  const uint64_t start = std::min(offset, total);
  const uint64_t end = std::min(total, limit > std::numeric_limits<uint64_t>::max() - start
                                           ? std::numeric_limits<uint64_t>::max()
                                           : start + limit);
  Json answer = Json::object();
  add_scope_summary(answer, scope);
  answer["path"] = relative;
  answer["absolutePath"] = path_display_text(joined);
  answer["lineStart"] = offset < end ? start + 1 : 0;
  answer["lineEnd"] = end;
  answer["totalLines"] = total;
  answer["truncated"] = reader.truncated();
  answer["content"] = reader.content();
  return answer;
}

}  // namespace

Result<Json> knowledge_read(AppState& state, const std::optional<std::string>& session_id, const Json& arguments) {
  ZARVO_TRY_ASSIGN(KnowledgeScope scope, resolve_knowledge_scope(state, session_id, arguments));
  if (scope.source_id &&
      (knowledge_text_argument(arguments, "anchorId") || knowledge_text_argument(arguments, "blockId"))) {
    return make_error("knowledge catalog is not available yet");
  }
  return read_path(scope, arguments);
}

}  // namespace zarvo
