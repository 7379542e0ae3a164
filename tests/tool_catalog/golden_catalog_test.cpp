// The whole catalog against tests/tool_catalog/golden/catalog.jsonl, one
// {"key":…,"value":…} line per value, so any change of a text, bound or enum
// shows as a reviewable diff of that file.
//
// After an intended change, rewrite the file and review its diff:
//   ZARVO_REGENERATE_GOLDEN=1 <build>/tests/tool_catalog_tests --gtest_filter='CatalogGolden.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tool_catalog/catalog_values.h"

namespace zarvo {
namespace {

const std::filesystem::path kGoldenPath =
    std::filesystem::path(ZARVO_SOURCE_DIR) / "tests" / "tool_catalog" / "golden" / "catalog.jsonl";

bool regenerating() {
  const char* flag = std::getenv("ZARVO_REGENERATE_GOLDEN");
  return flag && std::string_view(flag) == "1";
}

// key -> line
std::map<std::string, std::string> lines_by_key(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::map<std::string, std::string> by_key;
  for (const auto& [key, line] : lines) by_key[key] = line;
  return by_key;
}

TEST(CatalogGolden, EveryValueMatchesTheGoldenFile) {
  std::vector<std::pair<std::string, std::string>> built;
  std::string built_text;
  for (auto& [key, value] : catalog_test::catalog_values()) {
    Json line = Json::object();
    line["key"] = key;
    line["value"] = std::move(value);
    built.emplace_back(key, json_compact_text(line));
    built_text += built.back().second + "\n";
  }

  if (regenerating()) {
    std::ofstream out(kGoldenPath, std::ios::binary | std::ios::trunc);
    out << built_text;
    ASSERT_TRUE(out.good()) << kGoldenPath;
    GTEST_SKIP() << "rewrote " << kGoldenPath;
  }

  std::ifstream in(kGoldenPath, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << kGoldenPath << "; run with ZARVO_REGENERATE_GOLDEN=1";
  std::stringstream golden_text;
  golden_text << in.rdbuf();

  // Name the keys that differ, then compare the whole text byte for byte
  // (order and line breaks included).
  std::vector<std::pair<std::string, std::string>> golden;
  std::string line;
  while (std::getline(golden_text, line)) golden.emplace_back(Json::parse(line).at("key").get<std::string>(), line);
  const auto golden_by_key = lines_by_key(golden);
  for (const auto& [key, text] : built) {
    const auto found = golden_by_key.find(key);
    if (found == golden_by_key.end()) ADD_FAILURE() << "not in the golden file: " << key;
    else EXPECT_EQ(text, found->second) << key;
  }
  EXPECT_EQ(built.size(), golden.size());
  EXPECT_TRUE(built_text == golden_text.str()) << "the golden file differs in order or layout";
}

}  // namespace
}  // namespace zarvo
