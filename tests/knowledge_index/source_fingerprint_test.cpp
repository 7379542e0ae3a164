// Source file fingerprints (SipHash-1-3 of the bytes, size, time), the
// Markdown field line, and the blocks made of a parsing service's elements.
#include "knowledge_index/source_fingerprint.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "document_parse/parser_elements.h"
#include "helpers/markdown_field_line.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A remembered hash is given back only while the file is the one hashed:
// a rewrite of the same size (even with its modification time set back)
// and a file put in its place are hashed again; a file changed just before
// its hash was taken is not remembered.
TEST(SourceFingerprint, ARememberedHashHoldsOnlyForTheSameFile) {
  testing::TempEnv env;
  const fs::path file = env.root() / "notes.md";
  write(file, "first words");
  const auto fresh = remembered_file_fingerprint(file).value();
  EXPECT_EQ(fresh, file_fingerprint(file).value());
  write(file, "other words");  // the same size, within the unsettled time
  EXPECT_EQ(remembered_file_fingerprint(file).value(), file_fingerprint(file).value());

  // Settled files are remembered; every kind of change is still seen.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const auto settled = remembered_file_fingerprint(file).value();
  EXPECT_EQ(remembered_file_fingerprint(file).value(), settled);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  write(file, "third words");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(remembered_file_fingerprint(file).value(), file_fingerprint(file).value());
  EXPECT_NE(remembered_file_fingerprint(file).value().content_hash, settled.content_hash);
  const fs::path other = env.root() / "other.md";
  write(other, "fourth word");
  fs::rename(other, file);
  EXPECT_EQ(remembered_file_fingerprint(file).value().content_hash, file_fingerprint(file).value().content_hash);
}

TEST(SourceFingerprint, HashSizeAndTime) {
  testing::TempEnv env;
  const fs::path empty = env.root() / "empty";
  write(empty, "");
  auto fp = file_fingerprint(empty).value();
  EXPECT_EQ(fp.content_hash, "d1fba762150c532c");  // the empty message under the zero key
  EXPECT_EQ(fp.size_bytes, 0);

  // 25,600 bytes: more than one 16 KiB read, ending inside a word.
  std::string bytes;
  for (int i = 0; i < 100; ++i)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  write(env.root() / "one", bytes);
  write(env.root() / "two.bin", bytes);
  auto one = file_fingerprint(env.root() / "one").value();
  EXPECT_EQ(one.content_hash, "1ff8813096577f59");
  EXPECT_EQ(one.size_bytes, 25600);
  EXPECT_EQ(file_fingerprint(env.root() / "two.bin").value().content_hash, one.content_hash);

  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (env.root() / "one").c_str(), times, 0), 0);
  EXPECT_EQ(file_fingerprint(env.root() / "one").value().mtime_ms, 1700000000123);
  times[1] = {-5, 0};
  ASSERT_EQ(::utimensat(AT_FDCWD, (env.root() / "one").c_str(), times, 0), 0);
  EXPECT_EQ(file_fingerprint(env.root() / "one").value().mtime_ms, 0);

  auto missing = file_fingerprint(env.root() / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
  auto folder = file_fingerprint(env.root());
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error().find("Is a directory"), std::string::npos);
}

TEST(MarkdownFieldLine, StringsAndArrays) {
  EXPECT_EQ(markdown_field_line("品牌", Json::array({" a ", 3, "", "b"})), "- **品牌：** a、b");
  EXPECT_EQ(markdown_field_line("L", Json(" text ")), "- **L：** text");
  for (const Json& none : {Json(""), Json("   "), Json(3), Json::array({1, " "}), Json()})
    EXPECT_EQ(markdown_field_line("L", none), std::nullopt) << none.dump();
}

TEST(ParserElements, BlocksAndPagesFromAServiceAnswer) {
  auto typed = block_from_parser_element(Json{{"type", "table"}, {"content", "合同条款"}}, "docling", true).value();
  EXPECT_EQ(typed.block_type, "table");
  EXPECT_EQ(typed.text, "合同条款");
  EXPECT_EQ(typed.section_path, std::vector<std::string>{"docling"});
  EXPECT_EQ(typed.page, std::nullopt);
  EXPECT_EQ(typed.content_origin, "native");
  EXPECT_EQ(typed.language, "zh");
  EXPECT_EQ(typed.strategy, "docling");
  EXPECT_TRUE(typed.fallback_used);

  auto odd = block_from_parser_element(Json{{"blockType", 3},
                                            {"type", "x"},
                                            {"text", "t"},
                                            {"ocrConfidence", "0.9"},
                                            {"confidence", 0.5},
                                            {"sectionPath", {1, "A", "B"}},
                                            {"page", 18446744073709551615ULL}},
                                       "tika", false)
                 .value();
  EXPECT_EQ(odd.block_type, "document-block");
  EXPECT_EQ(odd.ocr_confidence, std::nullopt);  // "ocrConfidence" is there, but no number
  EXPECT_EQ(odd.section_path, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(odd.page, std::nullopt);
  EXPECT_EQ(block_from_parser_element(Json{{"text", "t"}, {"confidence", 1}}, "l", false)->ocr_confidence, 1.0);
  EXPECT_EQ(block_from_parser_element(Json{{"type", "x"}}, "l", false), std::nullopt);

  auto third = page_block_from_parser_element(2, Json{{"text", "page text"}}, "unstructured", false).value();
  EXPECT_EQ(third.page, 3);
  EXPECT_EQ(third.block_type, "page");
  EXPECT_EQ(third.section_path, (std::vector<std::string>{"page", "3"}));
  EXPECT_EQ(page_block_from_parser_element(0, Json{{"text", "t"}, {"page", -2}}, "u", false)->page, -2);
}

}  // namespace
}  // namespace zarvo
