// The knowledge tool's streamed lines and line search against plain
// references that hold each whole file and line: the same lines, the same
// hits, whatever falls on the boundaries of the reader's chunks and pieces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/utf8.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "support/temp_env.h"
#include "tools/knowledge_search/knowledge_line_search.h"
#include "tools/knowledge_search/knowledge_text_lines.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr size_t kChunk = 1024 * 1024;

void put(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct Collected final : TextLineSink {
  std::vector<std::string> lines;
  std::string open;
  bool any = false;
  void text(std::string_view run) override {
    EXPECT_FALSE(run.empty());
    EXPECT_EQ(run.find('\n'), std::string_view::npos);
    open.append(run);
  }
  void line_end() override {
    lines.push_back(open);
    open.clear();
  }
};

bool valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = utf8_decode_at(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::vector<std::string> reference_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Text of lines made of words from a small mixed vocabulary; the words and
// line lengths come from the seed.
std::string mixed_text(uint32_t seed, size_t bytes) {
  static const char* words[] = {"alpha",  "Beta", "ΣΑΣ",      "σας",    "KELVIN", "\xE2\x84\xAA",
                                "知识库", "检索", "İstanbul", "straße", "ǅemal",  "line",
                                "LINE",   "x",    "🙂",     "\t"};
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < bytes) {
    const size_t count = random() % 40;
    for (size_t i = 0; i < count; ++i) {
      out += words[random() % std::size(words)];
      out += random() % 5 == 0 ? "" : " ";
    }
    out += random() % 7 == 0 ? "\r\n" : "\n";
  }
  return out;
}

TEST(KnowledgeTextLines, LinesAreTheWholeFilesLinesWhereverTheChunksEnd) {
  testing::TempEnv env;
  struct Case {
    const char* what;
    std::string text;
  };
  std::string cr_at_chunk(kChunk - 1, 'a');
  const Case cases[] = {
      {"empty", ""},
      {"one line without an end", "abc"},
      {"a final line end adds no line", "a\nb\n"},
      {"empty lines", "\n\n\r\n"},
      {"a carriage return kept where no line end follows", "a\rb\r"},
      {"two carriage returns before a line end", "a\r\r\nb"},
      {"a carriage return at a chunk's end, the line end after it", cr_at_chunk + "\r\nnext"},
      {"a carriage return at a chunk's end, text after it", cr_at_chunk + "\rnext\n"},
      {"a lone carriage return line at a chunk's end", std::string(kChunk - 1, '\n') + "\r\r\n"},
      {"a character cut by a chunk's end", std::string(kChunk - 1, 'a') + "知识\n"},
      {"a long line over several chunks", std::string(3 * kChunk + 17, 'q') + "\nend"},
      {"mixed text", mixed_text(7, 3 * kChunk)},
  };
  for (const Case& c : cases) {
    const fs::path file = env.root() / "lines.txt";
    put(file, c.text);
    int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Collected sink;
    auto valid = stream_text_lines(fd, sink);
    ::close(fd);
    ASSERT_TRUE(valid.ok()) << c.what;
    EXPECT_TRUE(*valid) << c.what;
    EXPECT_TRUE(sink.open.empty()) << c.what;
    EXPECT_EQ(sink.lines, reference_lines(c.text)) << c.what;
  }
}

TEST(KnowledgeTextLines, AnInvalidSequenceEndsTheReadAfterTheLinesBeforeIt) {
  testing::TempEnv env;
  const std::string cases[] = {"ok\nbad \xff here\n", std::string(kChunk - 2, 'a') + "\n\xE7\x9F", "\xC0\x80",
                               "a\xED\xA0\x80z"};
  for (const std::string& text : cases) {
    const fs::path file = env.root() / "bad.txt";
    put(file, text);
    int fd = ::open(file.c_str(), O_RDONLY);
    Collected sink;
    auto valid = stream_text_lines(fd, sink);
    ::close(fd);
    ASSERT_TRUE(valid.ok());
    EXPECT_FALSE(*valid) << text.size();
  }
}

// A line's snippet: its first characters after its leading white space,
// trimmed when only white space follows them.
std::string reference_snippet(std::string_view line, size_t chars) {
  std::string_view rest = line;
  while (!rest.empty()) {
    size_t len = 0;
    if (!is_space_char_at(rest, 0, len)) break;
    rest.remove_prefix(len);
  }
  size_t end = 0;
  for (size_t n = 0; n < chars && end < rest.size(); ++n) {
    char32_t cp = 0;
    end += utf8_decode_at(rest, end, cp);
  }
  const std::string head(rest.substr(0, end));
  return trim_view(rest.substr(end)).empty() ? std::string(trim_view(head)) : head;
}

struct Hit {
  size_t file;
  uint64_t line;
  std::string snippet;
  bool operator==(const Hit&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Hit& hit) {
  return out << hit.file << ":" << hit.line << " [" << hit.snippet << "]";
}

// The reference search: every whole line lower-cased at once.
std::vector<Hit> reference_hits(const std::vector<std::string>& texts, std::string_view query, size_t limit,
                                size_t snippet) {
  std::vector<Hit> hits;
  const std::string needle = unicode_lower(query);
  for (size_t file = 0; file < texts.size() && hits.size() < limit; ++file) {
    if (!valid_utf8(texts[file])) continue;
    std::vector<Hit> found;
    uint64_t number = 0;
    for (const std::string& line : reference_lines(texts[file])) {
      ++number;
      if (found.size() + hits.size() < limit && !line.empty() && unicode_lower(line).find(needle) != std::string::npos)
        found.push_back(Hit{file, number, reference_snippet(line, snippet)});
    }
    hits.insert(hits.end(), found.begin(), found.end());
  }
  return hits;
}

TEST(KnowledgeLineSearch, HitsAreThoseOfWholeLinesLowerCasedAtOnce) {
  testing::TempEnv env;
  std::vector<std::string> texts = {
      mixed_text(1, 200 * 1024),
      mixed_text(2, kChunk + 5000),
      std::string(200 * 1024, 'z') + "ΣΑΣ" + std::string(200 * 1024, 'y') + " tail NEEDLE\n",
      "bad \xff line\nline\n",
      std::string(kChunk - 3, 'b') + "NEE" + "DLE\r\n",
      "ǅ\n\xE2\x84\xAA\nİ\n",
      // A word whose last letter's lower case depends on the letters before
      // it, cut by the reader's chunk (and not at a piece's fixed size).
      std::string(1000, 'b') + " " + std::string(kChunk - 1003, 'b') + "ΑΣ b\n",
      // Leading and trailing white space of both kinds around the snippet.
      "   line one  \n\t\u3000line two\u3000 \u00A0\nline" + std::string(900, ' ') + "x\n" + std::string(2000, ' ') +
          "line far in\n",
  };
  std::vector<KnowledgeFileEntry> files;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    put(env.root() / name, texts[i]);
    files.push_back(KnowledgeFileEntry{env.root() / name, name});
  }
  const char* queries[] = {"line",   "LINE", "σας", "ΣΑΣ", "k",  "kelvin", "知识", "库 检",   "needle", "ss",
                           "straße", "i̇",    "ǆ",   "a b", "  ", "🙂",   "x x",  "yyyy ta", "bας b"};
  for (const char* query : queries) {
    for (size_t limit : {size_t{3}, size_t{100000}}) {
      for (size_t snippet : {size_t{1}, size_t{20}, size_t{800}}) {
        auto hits = search_knowledge_lines(env.root(), files, query, limit, snippet);
        std::vector<Hit> got;
        for (const auto& hit : hits) got.push_back(Hit{hit.file, hit.line_number, hit.snippet});
        EXPECT_EQ(got, reference_hits(texts, query, limit, snippet)) << query << " limit " << limit;
      }
    }
  }
}

}  // namespace
}  // namespace zarvo
