// A save of a long post rewrites its pages only from the first one whose
// inputs changed: what it leaves equals a whole layout of the same post
// byte for byte, and the pages before the change keep their files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <regex>
#include <string>

#include "manuscripts/richpost_pages/richpost_reflow.h"
#include "manuscripts/package_state.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::read_file;
using testing::write_file;

std::string paragraph(int i, const std::string& word) {
  std::string text = "Paragraph " + std::to_string(i) + " " + word +
                     ": we walked along the river, 走过桥，看见远处的山。The light changed, and we stopped.";
  if (i % 7 == 0) text += " **A note** kept for later, with a `code` mark.";
  return text;
}

// A post of paragraphs with a heading every fifty, and what an edit does to
// it: a paragraph changed (a word added, or one swapped for another as wide),
// a run of them dropped or new ones inserted before one, a heading moved
// before another paragraph.
struct PostShape {
  int changed = -1;
  std::string word;
  bool swapped = false;
  int drop_from = -1;
  int drop_to = -1;
  int insert_at = -1;
  int inserted = 0;
  int heading_from = -1;
  int heading_to = -1;
};

std::string post_with(int paragraphs, const PostShape& shape) {
  std::string text = "# A long walk\n\n";
  auto heading = [](int i) { return "## Part " + std::to_string(i / 50 + 1) + "\n\n"; };
  for (int i = 0; i < paragraphs; ++i) {
    if (i == shape.insert_at)
      for (int k = 0; k < shape.inserted; ++k) text += paragraph(10000 + k, "inserted") + "\n\n";
    if (i == shape.heading_to) text += heading(shape.heading_from);
    if (i >= shape.drop_from && i < shape.drop_to) continue;
    if (i % 50 == 0 && i != shape.heading_from) text += heading(i);
    std::string p = paragraph(i, i == shape.changed ? shape.word : "");
    if (i == shape.changed && shape.swapped) p.replace(p.find("river"), 5, "lakes");
    text += p + "\n\n";
  }
  return text;
}

std::string post(int paragraphs, int changed = -1, const std::string& word = "", int drop_from = -1, int drop_to = -1) {
  return post_with(paragraphs, PostShape{.changed = changed, .word = word, .drop_from = drop_from, .drop_to = drop_to});
}

std::map<std::string, std::string> page_files(const fs::path& package) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(package / "pages"))
    files[entry.path().filename().string()] = read_file(entry.path());
  return files;
}

std::map<std::string, ino_t> page_inodes(const fs::path& package) {
  std::map<std::string, ino_t> inodes;
  for (const auto& entry : fs::directory_iterator(package / "pages")) {
    struct stat info {};
    if (stat(entry.path().c_str(), &info) == 0) inodes[entry.path().filename().string()] = info.st_ino;
  }
  return inodes;
}

// The layout page names its pages with the save's time ("?v=…").
std::string layout_without_stamps(const fs::path& package) {
  return std::regex_replace(read_file(package / "layout.html"), std::regex(R"(\?v=[0-9]+)"), "?v=");
}

Json plan_pages(const fs::path& package) {
  return Json::parse(read_file(package / "richpost-page-plan.json"))["pages"];
}

Json without_stamp(Json value) {
  value.erase("generatedAt");
  return value;
}

struct Edit {
  const char* name;
  std::string text;
  // -1: fewer pages after it, 1: more, 0: either.
  int page_count_moves = 0;
};

// The page whose plan entry names the heading with this text.
size_t page_of_heading(const fs::path& package, const std::string& text) {
  std::string id;
  const Json map = Json::parse(read_file(package / "content-map.json"));
  for (const Json& block : map["blocks"])
    if (block["text"] == text) id = block["id"].get<std::string>();
  const Json pages = plan_pages(package);
  for (size_t i = 0; i < pages.size(); ++i)
    for (const Json& named : pages[i]["blockIds"])
      if (named == id) return i;
  ADD_FAILURE() << "no page names " << text;
  return 0;
}

TEST(RichpostIncrementalReflow, EditsEqualAWholeLayoutAndKeepEarlierPages) {
  const int kParagraphs = 1000;
  const std::string original = post(kParagraphs);
  const Edit edits[] = {
      {"start", post(kParagraphs, 2, "changed near the start")},
      {"middle", post(kParagraphs, 500, "changed in the middle, and with enough words to move what follows it along")},
      {"end", post(kParagraphs, 995, "changed near the end")},
      {"deletion", post(kParagraphs, -1, "", 600, 900), -1},
      {"a page added", post_with(kParagraphs, {.insert_at = 990, .inserted = 8}), 1},
      {"a page removed", post_with(kParagraphs, {.drop_from = 985, .drop_to = 993}), -1},
      {"the last page", post(kParagraphs, 999, "changed on the last page")},
      {"a heading moved over a page boundary", post_with(kParagraphs, {.heading_from = 950, .heading_to = 957})},
      {"a word swapped for one as wide", post_with(kParagraphs, {.changed = 400, .swapped = true})},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    TempEnv env;
    const fs::path saved = env.root() / "content" / "manuscripts" / "walk.zpost";
    write_file(saved / "manifest.json", R"({"packageKind": "post", "title": "A long walk"})");
    ASSERT_TRUE(reflow_package_content(nullptr, saved, "walk.zpost", std::string_view(original)));
    const Json pages_before = plan_pages(saved);
    const auto files_before = page_files(saved);
    const auto inodes_before = page_inodes(saved);
    const size_t heading_page_before = page_of_heading(saved, "Part 20");

    // The whole layout: the same package as it stood, copied where no save
    // of it was seen, saved with the edited text.
    const fs::path whole = env.root() / "content" / "manuscripts" / "copy" / "walk.zpost";
    fs::create_directories(whole.parent_path());
    fs::copy(saved, whole, fs::copy_options::recursive);

    ASSERT_TRUE(reflow_package_content(nullptr, saved, "walk.zpost", std::string_view(edit.text)));
    ASSERT_TRUE(reflow_package_content(nullptr, whole, "walk.zpost", std::string_view(edit.text)));

    const auto files_after = page_files(saved);
    EXPECT_TRUE(files_after == page_files(whole));
    EXPECT_EQ(plan_pages(saved), plan_pages(whole));
    EXPECT_EQ(layout_without_stamps(saved), layout_without_stamps(whole));
    EXPECT_EQ(without_stamp(Json::parse(read_file(saved / "content-map.json"))),
              without_stamp(Json::parse(read_file(whole / "content-map.json"))));

    // The pages before the first changed one kept their entries and files.
    const Json pages_after = plan_pages(saved);
    size_t first_changed = 0;
    while (first_changed < pages_before.size() && first_changed < pages_after.size() &&
           pages_before[first_changed] == pages_after[first_changed])
      ++first_changed;
    EXPECT_GT(first_changed, 0u);
    const auto inodes_after = page_inodes(saved);
    for (size_t i = 0; i < first_changed; ++i) {
      const std::string name = pages_after[i]["id"].get<std::string>() + ".html";
      EXPECT_EQ(inodes_after.at(name), inodes_before.at(name)) << name << " was written again";
      EXPECT_EQ(files_after.at(name), files_before.at(name));
    }
    // Every page whose entry and file are as they were kept its file.
    size_t written = 0;
    for (const Json& page : pages_after) {
      const std::string name = page["id"].get<std::string>() + ".html";
      const bool same = inodes_before.count(name) && files_before.at(name) == files_after.at(name) &&
                        std::find(pages_before.begin(), pages_before.end(), page) != pages_before.end();
      if (same) {
        EXPECT_EQ(inodes_after.at(name), inodes_before.at(name)) << name << " was written again";
      }
      if (!inodes_before.count(name) || inodes_after.at(name) != inodes_before.at(name)) ++written;
    }
    if (std::string(edit.name) == "a word swapped for one as wide") {
      EXPECT_GE(written, 1u);
      EXPECT_LE(written, 2u);
    }
    if (std::string(edit.name) == "end") {
      EXPECT_GT(first_changed, pages_after.size() - 3);
    }
    if (edit.page_count_moves > 0) {
      EXPECT_GT(pages_after.size(), pages_before.size());
    }
    if (edit.page_count_moves < 0) {
      EXPECT_LT(pages_after.size(), pages_before.size());
    }
    EXPECT_EQ(files_after.size(), pages_after.size());
    if (std::string(edit.name) == "the last page") {
      EXPECT_EQ(first_changed, pages_after.size() - 1);
    }
    if (std::string(edit.name) == "a heading moved over a page boundary") {
      EXPECT_GT(page_of_heading(saved, "Part 20"), heading_page_before);
    }
  }
}

// A heading in a page's title zone is named in the plan by its block alone:
// new words for it leave the plan's entry as it was and still reach the page.
TEST(RichpostIncrementalReflow, AHeadingNamedOnlyByItsBlockReachesItsPage) {
  TempEnv env;
  const fs::path folder = env.root() / "content" / "manuscripts" / "walk.zpost";
  const fs::path whole = env.root() / "content" / "manuscripts" / "copy" / "walk.zpost";
  write_file(folder / "manifest.json", R"({"packageKind": "post", "title": "A walk"})");
  std::string text = post(200);
  ASSERT_TRUE(reflow_package_content(nullptr, folder, "walk.zpost", std::string_view(text)));
  const Json pages_before = plan_pages(folder);
  fs::create_directories(whole.parent_path());
  fs::copy(folder, whole, fs::copy_options::recursive);
  text.replace(text.find("A long walk"), 11, "A long talk");
  ASSERT_TRUE(reflow_package_content(nullptr, folder, "walk.zpost", std::string_view(text)));
  ASSERT_TRUE(reflow_package_content(nullptr, whole, "walk.zpost", std::string_view(text)));
  EXPECT_EQ(plan_pages(folder), pages_before);
  EXPECT_NE(read_file(folder / "pages" / "page-001.html").find("A long talk"), std::string::npos);
  EXPECT_TRUE(page_files(folder) == page_files(whole));
}

TEST(RichpostIncrementalReflow, APageFileChangedOnDiskIsWrittenAgain) {
  TempEnv env;
  const fs::path folder = env.root() / "content" / "manuscripts" / "walk.zpost";
  write_file(folder / "manifest.json", R"({"packageKind": "post", "title": "A long walk"})");
  ASSERT_TRUE(reflow_package_content(nullptr, folder, "walk.zpost", std::string_view(post(200))));
  const std::string first = read_file(folder / "pages" / "page-001.html");
  write_file(folder / "pages" / "page-001.html", "edited elsewhere");
  fs::remove(folder / "pages" / "page-002.html");
  ASSERT_TRUE(reflow_package_content(nullptr, folder, "walk.zpost", std::string_view(post(200, 190, "later"))));
  EXPECT_EQ(read_file(folder / "pages" / "page-001.html"), first);
  EXPECT_TRUE(fs::is_regular_file(folder / "pages" / "page-002.html"));

  // A changed title reaches every page.
  write_file(folder / "manifest.json", R"({"packageKind": "post", "title": "Another walk"})");
  ASSERT_TRUE(reflow_package_content(nullptr, folder, "walk.zpost", std::string_view(post(200, 190, "later"))));
  EXPECT_NE(read_file(folder / "pages" / "page-001.html").find("Another walk"), std::string::npos);
}

// The page entries of a save's answer are those a fresh look at the package
// gives, also for pages the save left as they were: after the package was
// reached by another spelling of its folder, after a page file was written
// over in place by another writer, and back by the first spelling.
TEST(RichpostIncrementalReflow, TheAnswerListsEachPageAsTheFolderNowHoldsIt) {
  TempEnv env;
  const fs::path folder = env.root() / "content" / "manuscripts" / "walk.zpost";
  const fs::path spelled = env.root() / "content" / "manuscripts" / "." / "walk.zpost";
  write_file(folder / "manifest.json", R"({"packageKind": "post", "title": "A long walk"})");
  auto check = [](const fs::path& package, const Result<Json>& answer, const char* step) {
    ASSERT_TRUE(answer.ok()) << step;
    auto fresh = read_manuscript_package_state(package);
    ASSERT_TRUE(fresh.ok()) << step;
    const Json& pages = answer.value()["richpostPages"];
    ASSERT_GT(pages.size(), 20u) << step;
    EXPECT_EQ(pages, fresh.value()["richpostPages"]) << step;
    for (const Json& page : pages)
      EXPECT_EQ(page["file"], (package / "pages" / (page["id"].get<std::string>() + ".html")).string()) << step;
  };
  check(folder, reflow_package_content(nullptr, folder, "walk.zpost", std::string_view(post(200))), "first");
  check(folder, reflow_package_content(nullptr, folder, "walk.zpost", std::string_view(post(200, 199, "a"))), "again");
  check(spelled, reflow_package_content(nullptr, spelled, "walk.zpost", std::string_view(post(200, 199, "b"))),
        "another spelling");
  // Another writer puts the same bytes back over the third page, in place,
  // a moment later: the file's time moves, its size does not.
  const fs::path third = folder / "pages" / "page-003.html";
  const std::string bytes = read_file(third);
  const auto before = fs::last_write_time(third);
  while (fs::last_write_time(third) == before) {
    std::ofstream out(third, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  check(folder, reflow_package_content(nullptr, folder, "walk.zpost", std::string_view(post(200, 199, "c"))),
        "a page written over in place");
  check(folder, reflow_package_content(nullptr, folder, "walk.zpost", std::string_view(post(200, 199, "d"))),
        "the first spelling again");
}

}  // namespace
}  // namespace zarvo
