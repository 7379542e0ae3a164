// What a rich-post save leaves in its package, byte for byte: the files and
// the reply of a run of "manuscripts:save" calls (a first save, an edit of
// the last paragraph, an edit in the middle, one that adds a page break, one
// that drops most of the text) against tests/manuscripts/golden/richpost_save_files.txt,
// with the times and the test's own folder taken out (a file a save left
// as it was is only named).
//
// After an intended change of the stored files, rewrite the file and review its diff:
//   ZARVO_REGENERATE_GOLDEN=1 <build>/tests/manuscripts_tests --gtest_filter='RichpostSaveGolden.*'
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/held_folder.h"
#include "manuscripts/package_json.h"
#include "manuscripts_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenPath =
    fs::path(ZARVO_SOURCE_DIR) / "tests" / "manuscripts" / "golden" / "richpost_save_files.txt";

std::string paragraph(int i, const std::string& word) {
  std::string text =
      "Paragraph " + std::to_string(i) + word +
      ": we walked along the river, 走过桥，看见远处的山。The light changed, and we stopped to write it down.";
  if (i % 7 == 0) text += " **A note** kept for later, with a `code` mark and a \"quoted\" <word> & more.";
  if (i % 11 == 0) {
    for (int k = 0; k < 6; ++k)
      text += " A long sentence that goes on, 继续写下去，so that the block is cut over pages.";
  }
  return text;
}

std::string post(int paragraphs, int edited = -1, const std::string& word = "", int page_break_before = -1) {
  std::string text = "# A long walk\n\n";
  for (int i = 0; i < paragraphs; ++i) {
    if (i == page_break_before) text += "\n\n\n---\n\n";  // blank lines enough for a page break, and a rule
    if (i % 6 == 0) text += "## Part " + std::to_string(i / 6 + 1) + "\n\n";
    if (i % 9 == 4) text += "- a listed thing " + std::to_string(i) + "\n- another one\n\n";
    text += paragraph(i, i == edited ? word : "") + "\n\n";
  }
  return text;
}

class RichpostSaveGolden : public testing::ManuscriptsHome {
 protected:
  // The package's files in name order, then the reply, with the times and
  // the test folder taken out.
  std::string snapshot(const fs::path& package, const Json& answer) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(package))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string out;
    for (const fs::path& file : files) {
      const std::string name = file.lexically_relative(package).generic_string();
      const std::string bytes = text(file);
      // A file as the save before left it is only named.
      if (auto seen = last_.find(name); seen != last_.end() && seen->second == bytes) {
        out += "=== " + name + " (as before)\n";
        continue;
      }
      last_[name] = bytes;
      out += "=== " + name + "\n" + bytes + "\n";
    }
    out += "=== reply\n" + json_pretty_text(answer) + "\n";
    out = replace_all(out, env_.root().string(), "<root>");
    return std::regex_replace(out, std::regex("[0-9]{12,}"), "<time>");
  }
  std::map<std::string, std::string> last_;
  static std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  }
};

TEST_F(RichpostSaveGolden, SavedFilesMatchTheGoldenFile) {
  const fs::path package = root_ / "walk.zpost";
  ASSERT_TRUE(write_text_file(package / "manifest.json", R"({"packageKind": "post", "title": "A long walk"})").ok());
  ASSERT_TRUE(write_text_file(package / "content.md", post(16)).ok());
  const std::pair<const char*, std::string> saves[] = {
      {"first save", post(16)},
      {"the last paragraph edited", post(16, 15, " (edited)")},
      {"a paragraph in the middle edited", post(16, 8, " (edited, and with enough words to move what follows along)")},
      {"a page break added", post(16, 8, " (edited)", 12)},
      {"most of the text dropped", post(3)},
  };
  std::string all;
  for (const auto& [name, content] : saves) {
    const Json answer = ok("manuscripts:save", Json{{"path", "walk.zpost"}, {"content", content}});
    ASSERT_TRUE(answer.is_object()) << name;
    all += "##### " + std::string(name) + "\n" + snapshot(package, answer);
    // The times the golden text leaves out: each page's is its file's.
    for (const Json& page : answer["state"]["richpostPages"]) {
      ASSERT_TRUE(page["exists"].get<bool>()) << name;
      const fs::path file = page["file"].get<std::string>();
      EXPECT_EQ(page["updatedAt"],
                Json(*file_modified_ms(HeldFolder::open_real(file.parent_path()).value(), file.filename())))
          << name;
    }
    EXPECT_FALSE(answer["state"]["richpostPages"].empty()) << name;
  }

  const char* flag = std::getenv("ZARVO_REGENERATE_GOLDEN");
  if (flag && std::string_view(flag) == "1") {
    fs::create_directories(kGoldenPath.parent_path());
    std::ofstream out(kGoldenPath, std::ios::binary | std::ios::trunc);
    out << all;
    ASSERT_TRUE(out.good()) << kGoldenPath;
    GTEST_SKIP() << "rewrote " << kGoldenPath;
  }
  std::ifstream in(kGoldenPath, std::ios::binary);
  ASSERT_TRUE(in) << kGoldenPath;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_TRUE(all == golden.str()) << "the saved files differ from " << kGoldenPath;
  if (all != golden.str()) {
    // The first differing line, to find it without a diff tool.
    std::istringstream a(all), b(golden.str());
    std::string la, lb;
    for (int line = 1; std::getline(a, la) && std::getline(b, lb); ++line) {
      if (la != lb) {
        ADD_FAILURE() << "line " << line << ":\n  saved:  " << la << "\n  golden: " << lb;
        break;
      }
    }
  }
}

// What a save keeps from the saves before it never shows in what it writes:
// each save of a run writes, byte for byte (times aside), what the same save
// writes into a copy of the package as it stood, at a path no save has seen.
// The run edits the start, the middle and the end, removes a paragraph, goes
// on after another writer changed the content map and a page file, and after
// another post was saved in between.
TEST_F(RichpostSaveGolden, EachSaveWritesWhatASaveOfACopyWrites) {
  const fs::path package = root_ / "walk.zpost";
  ASSERT_TRUE(write_text_file(package / "manifest.json", R"({"packageKind": "post", "title": "A long walk"})").ok());
  ASSERT_TRUE(write_text_file(package / "content.md", post(16)).ok());
  const fs::path other = root_ / "other.zpost";
  ASSERT_TRUE(write_text_file(other / "manifest.json", R"({"packageKind": "post", "title": "Another walk"})").ok());
  // The package's files and the reply, with the times and its own path taken out.
  auto written = [&](const fs::path& folder, const Json& answer) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string out;
    for (const fs::path& file : files)
      out += "=== " + file.lexically_relative(folder).generic_string() + "\n" + text(file) + "\n";
    out += "=== reply\n" + json_pretty_text(answer) + "\n";
    out = replace_all(out, folder.string(), "<package>");
    out = replace_all(out, "\"" + folder.filename().string() + "\"", "\"<name>\"");
    return std::regex_replace(out, std::regex("[0-9]{12,}"), "<time>");
  };
  std::string dropped = post(16);
  const size_t at = dropped.find(paragraph(8, ""));
  ASSERT_NE(at, std::string::npos);
  dropped.erase(at, paragraph(8, "").size() + 2);
  struct Save {
    const char* name;
    std::string content;
    std::function<void()> before = [] {};
  };
  const Save saves[] = {
      {"first save", post(16)},
      {"the last paragraph edited", post(16, 15, " (edited)")},
      {"the first paragraph edited", post(16, 0, " (edited, and with enough words to move what follows along)")},
      {"a paragraph in the middle edited", post(16, 8, " (edited)")},
      {"a paragraph removed", dropped},
      {"the last paragraph edited again", post(16, 15, " (edited again)")},
      {"after another writer changed the content map and a page", post(16, 15, " (edited once more)"),
       [&] {
         std::string map = text(package / "content-map.json");
         const size_t id = map.find("\"p_003\"");
         ASSERT_NE(id, std::string::npos);
         map.replace(id, 7, "\"p_903\"");
         ASSERT_TRUE(write_text_file(package / "content-map.json", map).ok());
         ASSERT_TRUE(write_text_file(package / "pages" / "page-002.html", "<p>written by someone else</p>").ok());
       }},
      {"after another post was saved", post(16, 14, " (edited)"),
       [&] {
         ok("manuscripts:save", Json{{"path", "other.zpost"}, {"content", post(5, 4, " (other)")}});
       }},
      {"the start of the text edited", "# A longer walk\n\n" + post(16, 14, " (edited)").substr(15)},
  };
  int copies = 0;
  for (const Save& save : saves) {
    save.before();
    const fs::path copy = root_ / ("copy-" + std::to_string(copies++) + ".zpost");
    fs::copy(package, copy, fs::copy_options::recursive);
    const Json kept = ok("manuscripts:save", Json{{"path", "walk.zpost"}, {"content", save.content}});
    const Json fresh = ok("manuscripts:save", Json{{"path", copy.filename().string()}, {"content", save.content}});
    const std::string a = written(package, kept), b = written(copy, fresh);
    EXPECT_TRUE(a == b) << save.name;
    if (a != b) {
      std::istringstream left(a), right(b);
      std::string la, lb;
      for (int line = 1; std::getline(left, la) && std::getline(right, lb); ++line) {
        if (la != lb) {
          ADD_FAILURE() << save.name << ", line " << line << ":\n  kept:  " << la << "\n  fresh: " << lb;
          break;
        }
      }
    }
    fs::remove_all(copy);
  }
}

}  // namespace
}  // namespace zarvo
