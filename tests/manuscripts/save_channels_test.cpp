// Saving manuscripts (placeholder names taken from the first heading,
// packages created on request, the package update per kind, the stale-text
// refusal), write proposals with their event, and the page blocks' ids.
#include <gtest/gtest.h>

#include <random>

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/manuscripts/manuscript_save.h"
#include "manuscripts/richpost_pages/page_blocks.h"
#include "commands/manuscripts/write_proposals.h"
#include "helpers/file_utils.h"
#include "helpers/file_hash.h"
#include "support/recording_sink.h"
#include "manuscripts_fixture.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class ManuscriptSave : public testing::ManuscriptsHome {
 protected:
  ManuscriptWriteProposalRecord proposal(const std::string& path, const std::string& base,
                                         const std::string& proposed) {
    return testing::proposal_record(path, base, proposed);
  }
};

TEST(PageBlocks, HeadingsAndSplitting) {
  struct Heading {
    const char* line;
    int level;
    const char* text;
  } headings[] = {{"#word", 1, "word"},  {"## word ##", 2, "word ##"},
                  {"  ### x  ", 3, "x"}, {"####### x", 0, ""},
                  {"#", 0, ""},          {"###  ", 0, ""}};
  for (const Heading& h : headings) {
    auto got = parse_markdown_heading(h.line);
    if (h.level == 0) {
      EXPECT_FALSE(got) << h.line;
    } else {
      ASSERT_TRUE(got) << h.line;
      EXPECT_EQ(got->first, h.level);
      EXPECT_EQ(got->second, h.text);
    }
  }
  testing::TempEnv env;
  fs::path map = env.root() / "content-map.json";
  auto types = [&](std::string_view md) {
    std::string out;
    for (const PageBlock& b : split_markdown_blocks(map, md)) out += b.type + ":" + b.id + ";";
    return out;
  };
  EXPECT_EQ(types(""), "");
  EXPECT_EQ(types("---\ntitle: x\n---\n"), "");
  EXPECT_EQ(types("\n\n"), "");
  EXPECT_EQ(types("\n\n\n"), "page-break:pb_001;");
  EXPECT_EQ(types("a\n\n\n---\n\n\n\nb"), "paragraph:p_001;page-break:pb_001;paragraph:p_002;");
  EXPECT_EQ(types("text\n---\n----\n= = ="), "paragraph:p_001;paragraph:p_002;");
  EXPECT_EQ(types("# T\r\n  one  \r\n two \n\npara"), "heading:h1_001;paragraph:p_001;paragraph:p_002;");
  EXPECT_EQ(split_markdown_blocks(map, "  one  \n two ")[0].text, "one\ntwo");

  auto store = [&](const std::vector<PageBlock>& blocks) {
    Json list = Json::array();
    for (const PageBlock& b : blocks) list.push_back(page_block_to_value(b));
    write_file(map, Json{{"blocks", list}}.dump());
  };
  auto ids = [&](std::string_view md) {
    std::vector<std::string> out;
    for (const PageBlock& b : split_markdown_blocks(map, md)) out.push_back(b.id);
    return out;
  };
  auto first = split_markdown_blocks(map, "# Title\n\nalpha\n\nbeta\n\ngamma");
  store(first);
  EXPECT_EQ(ids("# Title\n\nalpha\n\nbeta\n\ngamma"), (std::vector<std::string>{"h1_001", "p_001", "p_002", "p_003"}));
  EXPECT_EQ(ids("# Title\n\ngamma\n\nalpha\n\nbeta"), (std::vector<std::string>{"h1_001", "p_003", "p_001", "p_002"}));
  EXPECT_EQ(ids("# Title\n\nalpha changed\n\nbeta\n\ngamma"),
            (std::vector<std::string>{"h1_001", "p_001", "p_002", "p_003"}));
  EXPECT_EQ(ids("Title\n\nalpha\n\nbeta\n\ngamma"), (std::vector<std::string>{"h1_001", "p_001", "p_002", "p_003"}));
  EXPECT_EQ(ids("# Title\n\nalpha\n\nbeta\n\ngamma\n\ndelta"),
            (std::vector<std::string>{"h1_001", "p_001", "p_002", "p_003", "p_004"}));
  // Blocks the old and new texts begin with pair off in place, spacing
  // aside, and repeated texts after them keep the order they had.
  store(split_markdown_blocks(map, "# Title\n\nsame\n\nsame\n\nend"));
  EXPECT_EQ(ids("#  Title\n\nsame \n\nsame\n\nsame\n\nend"),
            (std::vector<std::string>{"h1_001", "p_001", "p_002", "p_004", "p_003"}));
  EXPECT_EQ(ids("# Title\n\nsame\n\nend\n\nsame"), (std::vector<std::string>{"h1_001", "p_001", "p_003", "p_002"}));
  EXPECT_EQ(ids("## Title\n\nsame\n\nsame\n\nend changed"),
            (std::vector<std::string>{"h1_001", "p_001", "p_002", "p_003"}));
  write_file(map, R"({"blocks": [{"id": "custom"}, {"id": 5}, {"id": "p_009", "text": "old"}]})");
  EXPECT_EQ(ids("x\n\ny\n\nz"), (std::vector<std::string>{"custom", "p_009", "p_010"}));
}

// Past the alignment table's bound (16 M cells) the same texts still keep
// their ids, and the rest are aligned by kind and place.
TEST(PageBlocks, LongTextsKeepTheirIdsPastTheTableBound) {
  testing::TempEnv env;
  fs::path map = env.root() / "content-map.json";
  std::string before, after;
  for (int i = 0; i < 4100; ++i) before += "para " + std::to_string(i) + "\n\n";
  for (int i = 1; i < 4100; ++i) after += "para " + std::to_string(i) + "\n\n";
  after += "fresh";
  Json list = Json::array();
  for (const PageBlock& b : split_markdown_blocks(map, before)) list.push_back(page_block_to_value(b));
  write_file(map, Json{{"blocks", list}}.dump());
  auto blocks = split_markdown_blocks(map, after);
  ASSERT_EQ(blocks.size(), 4100u);
  EXPECT_EQ(blocks[0].id, "p_002");
  EXPECT_EQ(blocks[4098].id, "p_4100");
  EXPECT_EQ(blocks[4099].id, "p_001");  // the one free paragraph, by kind
}

// The content map's text is written without building its value: byte for
// byte what the pretty writer makes of the value, for no blocks, headings,
// page breaks, texts with quotes, controls and Chinese, and a title and entry
// that need escaping.
TEST(PageBlocks, ContentMapTextIsThePrettyTextOfItsValue) {
  auto tree_text = [](const std::vector<PageBlock>& blocks, std::string_view entry, int64_t at,
                      std::string_view title) {
    Json values = Json::array();
    for (const PageBlock& b : blocks) values.push_back(page_block_to_value(b));
    return json_pretty_text(Json{{"blocks", values},
                                 {"entry", entry},
                                 {"generatedAt", at},
                                 {"packageKind", "post"},
                                 {"title", title},
                                 {"version", 1}});
  };
  const std::vector<std::vector<PageBlock>> cases = {
      {},
      {PageBlock{
          .id = "h1_001", .slot = "h1_001", .type = "heading", .text = "标题", .level = 1, .order = 0, .char_count = 2}},
      {PageBlock{.id = "p_001",
                 .slot = "p_001",
                 .type = "paragraph",
                 .text = "say \"hi\"\n\tback\\slash\x01",
                 .order = 0,
                 .char_count = 18},
       PageBlock{.id = "pb_001", .slot = "pb_001", .type = "page-break", .order = 1},
       PageBlock{.id = "h6_012",
                 .slot = "custom",
                 .type = "heading",
                 .text = "走过桥 </script>",
                 .level = 6,
                 .order = 18446744073709551615ull,
                 .char_count = 13}},
  };
  for (const auto& blocks : cases) {
    EXPECT_EQ(content_map_text(blocks, "content.md", 1700000000123, "A long walk"),
              tree_text(blocks, "content.md", 1700000000123, "A long walk"));
    EXPECT_EQ(content_map_text(blocks, "正文 \"1\".md", 0, "标题\n第二行"),
              tree_text(blocks, "正文 \"1\".md", 0, "标题\n第二行"));
  }
}

// The blocks a save wrote stand for the content map only while the file is
// as that save left it: a map written over behind the app is read again.
TEST(PageBlocks, AWrittenMapIsReadAgainOnceChangedOnDisk) {
  testing::TempEnv env;
  fs::path map = env.root() / "content-map.json";
  auto save = [&](std::string_view md) {
    std::vector<PageBlock> blocks = split_markdown_blocks(map, md);
    write_file(map, content_map_text(blocks, "content.md", 1, "t"));
    remember_written_content_map(map, blocks);
    return blocks;
  };
  save("alpha\n\nbeta");
  EXPECT_EQ(save("alpha\n\nbeta\n\ngamma")[2].id, "p_003");
  // Another writer puts different ids in, with a different size.
  write_file(
      map,
      R"({"blocks": [{"id": "p_041", "text": "alpha"}, {"id": "p_042", "text": "beta"}, {"id": "p_043", "text": "gamma"}]})");
  auto blocks = split_markdown_blocks(map, "alpha\n\nbeta\n\ngamma");
  EXPECT_EQ(blocks[0].id, "p_041");
  EXPECT_EQ(blocks[2].id, "p_043");
  // And with the same size and a new time.
  blocks = save("alpha\n\nbeta\n\ngamma");
  std::string text = content_map_text(blocks, "content.md", 1, "t");
  const size_t at = text.find("p_041");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 5, "p_077");
  write_file(map, text);
  fs::last_write_time(map, fs::last_write_time(map) + std::chrono::seconds(2));
  EXPECT_EQ(split_markdown_blocks(map, "alpha\n\nbeta\n\ngamma")[0].id, "p_077");
}

// A split that keeps the blocks of the text the last one began with cuts
// the same blocks, with the same ids, as a split that reads the same map from
// its file, and the map's text written with the entries it kept is the same: for edits at the start, in the middle and at the end, a paragraph
// removed or split in two, a line joined to the paragraph before, blank
// lines that make or take a page break, "\r\n" line ends, front matter, a
// text cut short, and a run of random edits.
TEST(PageBlocks, ASplitKeepingTheSharedStartCutsWhatAWholeSplitCuts) {
  testing::TempEnv env;
  const fs::path kept_map = env.root() / "kept" / "content-map.json";
  const fs::path read_map = env.root() / "read" / "content-map.json";
  fs::create_directories(kept_map.parent_path());
  fs::create_directories(read_map.parent_path());
  auto fields = [](const std::vector<PageBlock>& blocks) {
    std::vector<std::string> out;
    for (const PageBlock& b : blocks)
      out.push_back(b.id + "|" + b.slot + "|" + b.type + "|" + b.text + "|" + std::to_string(b.level ? *b.level : 0) +
                    "|" + std::to_string(b.order) + "|" + std::to_string(b.char_count));
    return out;
  };
  // The first block where the two differ, or none.
  auto first_difference = [](const std::vector<std::string>& a, const std::vector<std::string>& b) -> std::string {
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string left = i < a.size() ? a[i] : "(none)", right = i < b.size() ? b[i] : "(none)";
      if (left != right) return "block " + std::to_string(i) + ": " + left + " / " + right;
    }
    return "";
  };
  // Both maps saved from their own splits; only the first keeps its blocks,
  // and its text takes the kept blocks' entries from the last one.
  auto save_both = [&](const std::string& md) {
    MarkdownSplitTrace trace;
    std::vector<PageBlock> kept = split_markdown_blocks(kept_map, md, &trace);
    std::vector<PageBlock> read = split_markdown_blocks(read_map, md);
    std::string kept_text = content_map_text(kept, "content.md", 1, "t", &trace);
    const std::string read_text = content_map_text(read, "content.md", 1, "t");
    EXPECT_TRUE(kept_text == read_text) << "the content map's text";
    write_file(kept_map, kept_text);
    write_file(read_map, read_text);
    trace.map_text = std::move(kept_text);
    remember_written_content_map(kept_map, kept, std::move(trace));
    return std::pair{fields(kept), fields(read)};
  };
  std::string base;
  for (int i = 0; i < 40; ++i) {
    if (i % 8 == 0) base += "## Part " + std::to_string(i / 8) + "\n\n";
    base += "Paragraph " + std::to_string(i) + " 走过桥。\nits second line\n\n";
  }
  auto at = [&](const std::string& text, const std::string& mark) { return text.find(mark); };
  auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
    return text.replace(at(text, from), from.size(), to);
  };
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"the last paragraph", replaced(base, "Paragraph 39 ", "Paragraph 39 (edited) ")},
      {"the first line", replaced(base, "## Part 0", "## Part zero")},
      {"a middle paragraph", replaced(base, "Paragraph 20 ", "Paragraph 20 (edited) ")},
      {"a paragraph removed", replaced(base, "Paragraph 20 走过桥。\nits second line\n\n", "")},
      {"a paragraph split", replaced(base, "Paragraph 20 走过桥。\n", "Paragraph 20 走过桥。\n\n")},
      {"a paragraph joined", replaced(base, "line\n\nParagraph 21", "line\nParagraph 21")},
      {"a page break", replaced(base, "line\n\nParagraph 30", "line\n\n\n\nParagraph 30")},
      {"a heading made a line", replaced(base, "## Part 3\n\n", "## Part 3\n")},
      {"a rule", replaced(base, "line\n\nParagraph 25", "line\n---\nParagraph 25")},
      {"cut short", base.substr(0, at(base, "Paragraph 33") + 5)},
      {"cut in a line end", base.substr(0, at(base, "Paragraph 33") - 1)},
      {"more at the end", base + "one more\n\n\n\n\nand another"},
      {"crlf from the middle",
       base.substr(0, at(base, "Paragraph 30")) +
           replaced(replaced(base.substr(at(base, "Paragraph 30")), "\n", "\r\n"), "\n", "\r\r\n")},
      {"front matter", "---\ntitle: x\n---\n" + base},
      {"nothing", ""},
  };
  for (const auto& [name, edit] : edits) {
    for (const std::string& md : {edit, base}) {
      auto [kept, read] = save_both(md);
      EXPECT_EQ(first_difference(kept, read), "") << name;
    }
  }
  // A series of random edits, each saved over the last, at character
  // boundaries (the texts a save is given are UTF-8).
  std::mt19937 random(7);
  std::string md = base;
  auto boundary = [&](size_t at) {
    while (at < md.size() && (static_cast<unsigned char>(md[at]) & 0xC0) == 0x80) ++at;
    return at;
  };
  for (int round = 0; round < 300; ++round) {
    const size_t where = boundary(md.empty() ? 0 : random() % md.size());
    const char* pieces[] = {"\n", "\n\n", "\n\n\n", "# ", "word", "---\n", "\r\n", " ", "，"};
    if (random() % 3 == 0 && where < md.size()) {
      md.erase(where, boundary(std::min(md.size(), where + 1 + random() % 12)) - where);
    } else {
      md.insert(where, pieces[random() % std::size(pieces)]);
    }
    auto [kept, read] = save_both(md);
    ASSERT_EQ(first_difference(kept, read), "") << "round " << round;
  }
}

TEST_F(ManuscriptSave, UntitledFilesTakeTheirFirstHeading) {
  write_file(root_ / "untitled-3.md", "");
  Json saved =
      ok("manuscripts:save", {{"path", "untitled-3.md"}, {"content", "---\ntitle: x\n---\n\n# Travel notes\nbody"}});
  EXPECT_EQ(saved["newPath"], "Travel notes.md");
  EXPECT_EQ(saved["title"], "Travel notes");
  EXPECT_FALSE(fs::exists(root_ / "untitled-3.md"));
  EXPECT_EQ(text(root_ / "Travel notes.md"), "---\ntitle: x\n---\n\n# Travel notes\nbody");
  write_file(root_ / "untitled-4.md", "");
  EXPECT_EQ(ok("manuscripts:save", {{"path", "untitled-4.md"}, {"content", "# Travel notes"}})["newPath"],
            "Travel notes-2.md");
  EXPECT_EQ(ok("manuscripts:save", {{"path", "123.md"}, {"content", "####### no\n#\n# Day 1: Arrival"}})["newPath"],
            "Day 1- Arrival.md");
  EXPECT_EQ(ok("manuscripts:save", {{"path", "notes.md"}, {"content", "# Heading"}})["newPath"], "notes.md");
  EXPECT_EQ(ok("manuscripts:save",
               {{"path", "notes.md"}, {"content", "# Other"}, {"metadata", {{"title", "未命名"}}}})["newPath"],
            "Other.md");
  EXPECT_EQ(ok("manuscripts:save", {{"path", "2024.05/untitled-1.md"}, {"content", "# Plan"}})["newPath"],
            "2024.05/Plan.md");
  EXPECT_EQ(ok("manuscripts:save", {{"path", "untitled"}, {"content", "# Bare"}})["newPath"], "Bare");
  // A title that leaves nothing for a name keeps the file's name.
  EXPECT_EQ(ok("manuscripts:save", {{"path", "untitled-9.md"}, {"content", "# .."}})["newPath"], "untitled-9.md");
  EXPECT_EQ(ok("manuscripts:save", {{"path", "untitled-8.md"}, {"content", "# //"}})["newPath"], "--.md");
  EXPECT_EQ(ok("manuscripts:save", {{"path", "plain.md"}, {"content", "  trimmed \n"}})["content"], "trimmed");
  EXPECT_EQ(sanitize_title_for_file_name("  a\t\t b?  "), "a b-");
}

TEST_F(ManuscriptSave, StaleTextIsRefused) {
  write_file(root_ / "a.md", "loaded");
  Json stale =
      ok("manuscripts:save", {{"path", "a.md"}, {"content", "mine"}, {"baseSha256", sha256_text_hex("earlier")}});
  EXPECT_EQ(stale, (Json{{"conflict", true}, {"error", "文件已在磁盘上被修改"}, {"success", false}}));
  EXPECT_EQ(text(root_ / "a.md"), "loaded");
  EXPECT_EQ(ok("manuscripts:save",
               {{"path", "a.md"}, {"content", "mine"}, {"baseSha256", sha256_text_hex("loaded")}})["success"],
            true);
  EXPECT_EQ(text(root_ / "a.md"), "mine");
  write_file(root_ / "pkg" / "manifest.json", R"({"packageKind": "article"})");
  write_file(root_ / "pkg" / "content.md", "disk");
  EXPECT_EQ(ok("manuscripts:save",
               {{"path", "pkg"}, {"content", "x"}, {"baseSha256", sha256_text_hex("other")}})["conflict"],
            true);
  EXPECT_EQ(text(root_ / "pkg" / "content.md"), "disk");
}

TEST_F(ManuscriptSave, PackagesAfterASave) {
  Json created =
      ok("manuscripts:save", {{"path", "new-post"}, {"content", "# Hi"}, {"metadata", {{"kind", "richpost"}}}});
  EXPECT_EQ(created["newPath"], "new-post");
  Json manifest = read_json_or_default(root_ / "new-post" / "manifest.json", nullptr);
  EXPECT_EQ(manifest["packageKind"], "post");
  EXPECT_EQ(manifest["richpostThemeId"], "default");
  EXPECT_EQ(manifest["richpostThemeSnapshot"]["id"], "default");
  EXPECT_EQ(created["state"]["richpostThemeId"], "default");
  EXPECT_EQ(created["script"]["approval"]["lastScriptUpdateSource"], "user");
  EXPECT_EQ(text(root_ / "new-post" / "content.md"), "# Hi");
  // A blank kind asks for a post package and is not written over its kind.
  ok("manuscripts:save", {{"path", "blank-kind"}, {"content", "x"}, {"metadata", {{"packageKind", " "}}}});
  EXPECT_EQ(read_json_or_default(root_ / "blank-kind" / "manifest.json", nullptr)["packageKind"], "post");

  write_file(root_ / "trip.pkg" / "manifest.json", R"({"packageKind": "article", "updatedAt": 1})");
  Json article = ok("manuscripts:save", {{"path", "trip.pkg"}, {"content", "text"}, {"metadata", {{"updatedAt", 5}}}});
  Json m = read_json_or_default(root_ / "trip.pkg" / "manifest.json", nullptr);
  EXPECT_EQ(m["title"], "trip");
  EXPECT_GT(m["updatedAt"].get<int64_t>(), 5);
  EXPECT_EQ(m["draftType"], "longform");
  EXPECT_FALSE(m.contains("richpostThemeId"));

  write_file(
      root_ / "clip" / "manifest.json",
      R"({"packageKind": "video", "videoAi": {"scriptApproval": {"status": "confirmed", "confirmedAt": 3, "note": 1}}})");
  Json video = ok("manuscripts:save", {{"path", "clip"}, {"content", "script"}});
  Json vm = read_json_or_default(root_ / "clip" / "manifest.json", nullptr);
  EXPECT_EQ(vm["videoEngine"], "ai-remotion");
  EXPECT_EQ(vm["entry"], "script.md");
  EXPECT_EQ(text(root_ / "clip" / "script.md"), "script");
  EXPECT_EQ(vm["videoAi"]["scriptApproval"]["status"], "pending");
  EXPECT_EQ(vm["videoAi"]["scriptApproval"]["confirmedAt"], nullptr);
  EXPECT_EQ(vm["videoAi"]["scriptApproval"]["note"], 1);
  EXPECT_EQ(vm["videoAi"]["brief"], nullptr);
  EXPECT_EQ(video["script"]["body"], "script");
  EXPECT_EQ(video["script"]["approval"]["lastScriptUpdateSource"], "user");

  write_file(root_ / "voice" / "manifest.json", R"({"packageKind": "audio"})");
  Json audio = ok("manuscripts:save", {{"path", "voice"}, {"content", "words"}});
  Json project = read_json_or_default(root_ / "voice" / "editor.project.json", nullptr);
  EXPECT_EQ(project["script"]["body"], "words");
  EXPECT_EQ(project["ai"]["scriptApproval"]["lastScriptUpdateSource"], "user");
  EXPECT_EQ(audio["script"]["body"], "words");

  // Nothing replaces a manifest that cannot be read.
  write_file(root_ / "broken" / "manifest.json", "{oops");
  auto broken = call("manuscripts:save", {{"path", "broken"}, {"content", "x"}});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "manifest.json cannot be read: not valid JSON");
  EXPECT_EQ(text(root_ / "broken" / "manifest.json"), "{oops");
  EXPECT_FALSE(fs::exists(root_ / "broken" / "content.md"));
  // A manifest of another kind word is completed and written, then the reflow refuses it.
  write_file(root_ / "odd" / "manifest.json", R"({"packageKind": "richpost"})");
  EXPECT_EQ(call("manuscripts:save", {{"path", "odd"}, {"content", "x"}}).error(), "未识别的工程类型");
}

TEST_F(ManuscriptSave, WriteProposals) {
  testing::ScopedRecordingSink sink;
  write_file(root_ / "notes" / "a.md", "base");
  ASSERT_TRUE(record_manuscript_write_proposal(*state_, proposal("notes/a.md", "base", "first")).ok());
  ASSERT_TRUE(record_manuscript_write_proposal(*state_, proposal("notes\\a.md", "base", "second")).ok());
  auto count =
      with_store(*state_, [](const AppStore& s) { return store_list<ManuscriptWriteProposalRecord>(s).size(); });
  EXPECT_EQ(*count, 1u);
  Json got = ok("manuscripts:get-write-proposal", {{"path", "notes\\a.md"}});
  EXPECT_EQ(got["proposal"]["proposedContent"], "second");
  EXPECT_EQ(got["proposal"].size(), 11u);
  EXPECT_EQ(ok("manuscripts:get-write-proposal", {{"filePath", "none.md"}}),
            (Json{{"proposal", nullptr}, {"success", true}}));

  for (const char* channel : {"manuscripts:accept-write-proposal", "manuscripts:reject-write-proposal"}) {
    for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Outside}) {
      auto refused = call(channel, {{"filePath", "notes/a.md"}}, caller);
      ASSERT_FALSE(refused.ok()) << channel;
      EXPECT_EQ(refused.error(), "审批只能由用户在应用窗口中处理");
    }
  }
  EXPECT_EQ(ok("manuscripts:reject-write-proposal", {{"filePath", "other.md"}})["removed"], false);
  EXPECT_TRUE(sink->named("manuscripts:write-proposal").empty());

  // The file changed since the proposal: accepting refuses, the proposal stays.
  write_file(root_ / "notes" / "a.md", "edited by the user");
  Json conflict = ok("manuscripts:accept-write-proposal", {{"filePath", "notes/a.md"}});
  EXPECT_EQ(conflict["conflict"], true);
  EXPECT_EQ(text(root_ / "notes" / "a.md"), "edited by the user");
  EXPECT_FALSE(ok("manuscripts:get-write-proposal", {{"filePath", "notes/a.md"}})["proposal"].is_null());
  // With the user's own text it is saved.
  Json accepted =
      ok("manuscripts:accept-write-proposal", {{"filePath", "notes/a.md"}, {"proposedContentOverride", " merged "}});
  EXPECT_EQ(accepted["content"], "merged");
  EXPECT_EQ(accepted["proposalId"], "manuscript-proposal-1");
  EXPECT_EQ(accepted["filePath"], "notes\\a.md");
  EXPECT_EQ(text(root_ / "notes" / "a.md"), "merged");
  auto events = sink->named("manuscripts:write-proposal");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload()["proposal"], nullptr);
  EXPECT_EQ(call("manuscripts:accept-write-proposal", {{"filePath", "notes/a.md"}}).error(), "未找到待审改稿提案");

  write_file(root_ / "untitled-1.md", "old");
  auto p = proposal("untitled-1.md", "old", "# Fresh name\ntext");
  p.metadata = Json("not an object");
  ASSERT_TRUE(record_manuscript_write_proposal(*state_, p).ok());
  Json moved = ok("manuscripts:accept-write-proposal", {{"path", "untitled-1.md"}});
  EXPECT_EQ(moved["newPath"], "Fresh name.md");
  EXPECT_EQ(moved["filePath"], "untitled-1.md");
  ASSERT_TRUE(record_manuscript_write_proposal(*state_, proposal("b.md", "", "x")).ok());
  EXPECT_EQ(ok("manuscripts:reject-write-proposal", {{"filePath", "b.md"}})["removed"], true);
  EXPECT_EQ(sink->named("manuscripts:write-proposal").size(), 3u);
}

}  // namespace
}  // namespace zarvo
