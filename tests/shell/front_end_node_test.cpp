// The front end builds with the node that Debian 12 ships (18.19 and later):
// every package its lock file installs must admit that version.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "json/json_write.h"

namespace zarvo {
namespace {

using Version = std::array<int, 3>;

// "18", "18.19", "18.19.0", "18.x": the missing parts read as 0.
Version read_version(std::string text) {
  Version v{0, 0, 0};
  std::istringstream in(text);
  std::string part;
  for (size_t i = 0; i < 3 && std::getline(in, part, '.'); ++i)
    v[i] = part.empty() || !std::isdigit(static_cast<unsigned char>(part[0])) ? 0 : std::stoi(part);
  return v;
}

// One comparator of a range: ">=X", ">X", "<X", "<=X", "^X", "~X", "X".
bool admits_one(const std::string& comparator, const Version& node) {
  auto after = [&](size_t n) { return read_version(comparator.substr(n)); };
  if (comparator == "*" || comparator.empty()) return true;
  if (comparator.starts_with(">=")) return node >= after(2);
  if (comparator.starts_with("<=")) return node <= after(2);
  if (comparator.starts_with(">")) return node > after(1);
  if (comparator.starts_with("<")) return node < after(1);
  if (comparator.starts_with("^")) {
    Version low = after(1);
    return node >= low && node[0] == low[0];
  }
  if (comparator.starts_with("~")) {
    Version low = after(1);
    return node >= low && node[0] == low[0] && node[1] == low[1];
  }
  Version exact = read_version(comparator);
  return node[0] == exact[0];  // "18" or "18.x"
}

// A range: alternatives joined by "||", each a space-separated set of comparators.
bool admits(const std::string& range, const Version& node) {
  size_t start = 0;
  while (start <= range.size()) {
    size_t end = range.find("||", start);
    std::string alternative = range.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::istringstream words(alternative);
    bool all = true;
    for (std::string word; words >> word;) all = all && admits_one(word, node);
    if (all) return true;
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return false;
}

TEST(FrontEndNode, RangesReadAsNpmReadsThem) {
  const Version node{18, 19, 0};
  EXPECT_TRUE(admits(">=18", node));
  EXPECT_TRUE(admits("^18.0.0 || ^20.0.0 || >=22.0.0", node));
  EXPECT_TRUE(admits("^10 || ^12 || >=14", node));
  EXPECT_FALSE(admits(">=20.19.0", node));
  EXPECT_FALSE(admits("^20.19.0 || >=22.12.0", node));
}

TEST(FrontEndNode, EveryLockedPackageAdmitsDebianNode) {
  std::ifstream file(std::string(ZARVO_SOURCE_DIR) + "/frontend/package-lock.json");
  ASSERT_TRUE(file) << "frontend/package-lock.json";
  Json lock = Json::parse(file, nullptr, false);
  ASSERT_TRUE(lock.is_object());
  const Version debian_node{18, 19, 0};
  for (auto& [name, package] : lock["packages"].items()) {
    if (!package.is_object() || !package.contains("engines")) continue;
    const Json& engines = package["engines"];
    if (!engines.is_object() || !engines.contains("node") || !engines["node"].is_string()) continue;
    if (package.value("optional", false)) continue;  // a platform build npm skips where it does not fit
    EXPECT_TRUE(admits(engines["node"].get<std::string>(), debian_node))
        << name << " asks node " << engines["node"].get<std::string>();
  }
}

}  // namespace
}  // namespace zarvo
