// Entry dispatch, the importers' shared helpers and the note import, on real
// folders in a temporary home.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_entry_kinds.h"
#include "knowledge/knowledge_import_api.h"
#include "knowledge/knowledge_ingest_helpers.h"
#include "knowledge/knowledge_note_import.h"
#include "records/knowledge_records.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

KnowledgeEntryIngestRequest entry(const char* kind) {
  KnowledgeEntryIngestRequest request;
  request.kind = kind;
  return request;
}

std::vector<KnowledgeNoteRecord> stored_notes(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<KnowledgeNoteRecord>(store); }).value();
}

TEST(KnowledgeEntryKinds, NormalisesAndClassifies) {
  EXPECT_EQ(normalize_entry_kind("  text \n"), "text-note");
  EXPECT_EQ(normalize_entry_kind(" webpage "), "webpage");
  EXPECT_EQ(normalize_entry_kind("Text"), "Text");
  int notes = 0, platform = 0;
  for (std::string_view kind : kKnowledgeEntryKinds) {
    notes += is_note_entry_kind(kind);
    platform += is_platform_capture_kind(kind);
  }
  EXPECT_EQ(notes, 27);
  EXPECT_EQ(platform, 14);
  EXPECT_EQ(kKnowledgeEntryKinds.back(), "youtube-video");
  EXPECT_TRUE(is_note_entry_kind("bilibili-profile"));
  EXPECT_FALSE(is_note_entry_kind("YouTube-video"));
}

TEST(KnowledgeIngestHelpers, SharedOperations) {
  KnowledgeSourceInput source;
  source.source_domain = "  WWW.Example.COM ";
  EXPECT_EQ(entry_source_domain(source), "www.example.com");
  source.source_domain = " ";
  source.source_link = " https://News.Example.org/a ";
  EXPECT_EQ(entry_source_domain(source), "news.example.org");
  source.source_link = "not a url";
  source.source_url = "https://ok.example.com/";
  EXPECT_EQ(entry_source_domain(source), std::nullopt);

  EXPECT_EQ(note_folder_name("id", std::string("C:\\notes\\knowledge-abc\\")), "knowledge-abc");
  EXPECT_EQ(note_folder_name("id", std::string("/w/knowledge/redbook/n1//")), "n1");
  EXPECT_EQ(note_folder_name("  ", std::nullopt), std::nullopt);
  EXPECT_EQ(note_folder_name(" n2 ", std::nullopt), "n2");

  EXPECT_EQ(collapse_and_clip("a  b\t\tc\n\nd", 48), "a b c d");
  std::string long_word(49, 'x');
  EXPECT_EQ(collapse_and_clip(long_word, 48), std::string(48, 'x') + "...");
  EXPECT_EQ(collapse_and_clip(std::string(48, 'y'), 48), std::string(48, 'y'));
  EXPECT_EQ(collapse_and_clip("一二三四五", 3), "一二三...");

  struct Case {
    const char* source;
    std::optional<std::string> ext;
  } cases[] = {
      {"data:image/png;base64,AAAA", std::nullopt},
      {"file.", std::nullopt},
      {".hidden", std::nullopt},
      {"clip.MP4", "mp4"},
      {"https://cdn.example.com/a/photo.JPEG?x=1.png#y.gif", "jpg"},
      {"https://cdn.example.com/a/photo", std::nullopt},
      {"  ", std::nullopt},
      {"/videos/talk.webm", "webm"},
  };
  for (const Case& c : cases) EXPECT_EQ(media_extension_from_source(c.source), c.ext) << c.source;

  EXPECT_EQ(meta_transcript_file(Json::parse(R"({"transcriptFile": 5, "transcript_file": "t.md"})")), std::nullopt);
  EXPECT_EQ(meta_transcript_file(Json::parse(R"({"transcriptFile": 5, "transcript": "words"})")), "transcript.md");
  EXPECT_EQ(meta_transcript_file(Json::parse(R"({"transcript_file": " t.md "})")), "t.md");
  EXPECT_EQ(meta_transcript_file(Json::array()), std::nullopt);
}

TEST(KnowledgeNoteImport, TitleAuthorTypeSeedAndTags) {
  auto request = entry("webpage");
  request.content.text = std::string(100, 'w');
  EXPECT_EQ(entry_title(request, "webpage"), std::string(48, 'w') + "...");
  request.content.text.reset();
  request.source.source_url = "https://example.com/docs/report.html";
  EXPECT_EQ(entry_title(request, "webpage"), "report");
  request.source.source_url = "https://Example.com";
  EXPECT_EQ(entry_title(request, "webpage"), "example.com");
  EXPECT_EQ(entry_author_name(request, "webpage"), "原文链接");
  EXPECT_EQ(entry_title(entry("text-note"), "text-note"), "未命名文本摘录");
  EXPECT_EQ(entry_title(entry("webpage"), "webpage"), "未命名知识内容");
  EXPECT_EQ(entry_author_name(entry("text-note"), "text-note"), "文本摘录");
  EXPECT_EQ(entry_author_name(entry("webpage"), "webpage"), "手动导入");
  EXPECT_EQ(note_type_for_kind("text-note"), "text");
  EXPECT_EQ(note_type_for_kind("xhs-note"), "xhs-note");
  EXPECT_TRUE(note_id_seed(entry("text-note")).starts_with("knowledge-"));
  EXPECT_EQ(merge_entry_tags({" food ", "", "food"}, "#travel and #food #travel"),
            (std::vector<std::string>{"food", "food", "travel"}));
  EXPECT_EQ(note_platform_folder("zhihu-answer"), "zhihu");
  EXPECT_EQ(note_platform_folder("wechat-article"), "wechat");
  EXPECT_EQ(note_platform_folder("x-post"), "redbook");
  EXPECT_TRUE(should_auto_transcribe(std::nullopt, std::string("v.mp4"), std::nullopt, std::nullopt, true));
  EXPECT_FALSE(should_auto_transcribe(std::nullopt, std::string("v.mp4"), std::nullopt, std::nullopt, false));
  EXPECT_FALSE(should_auto_transcribe(std::nullopt, std::string("v.mp4"), std::string("t.md"), std::nullopt, true));
  EXPECT_FALSE(
      should_auto_transcribe(std::nullopt, std::string("v.mp4"), std::nullopt, std::string("processing"), true));
  EXPECT_FALSE(should_auto_transcribe(std::string("said"), std::string("v.mp4"), std::nullopt, std::nullopt, true));
}

TEST(KnowledgeEntryIngest, RefusesKindsAndOtherSpacesBeforeTouchingFiles) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto blank = ingest_knowledge_entry(nullptr, *state, entry("  "));
  EXPECT_EQ(blank.error(), "knowledge entry kind 不能为空");
  auto upper = ingest_knowledge_entry(nullptr, *state, entry(" YouTube-Video "));
  EXPECT_EQ(upper.error(), "暂不支持的 knowledge entry kind: YouTube-Video");
  auto video = ingest_knowledge_entry(nullptr, *state, entry(" youtube-video "));
  // The kind is matched after trimming: the video import takes it.
  EXPECT_EQ(video.error(), "youtube-video 缺少 source.externalId / videoId");

  auto other = entry("webpage");
  other.space_id = "  elsewhere ";
  EXPECT_EQ(ingest_knowledge_entry(nullptr, *state, other).error(),
            "当前仅支持写入活动空间；请求 spaceId=elsewhere，活动空间=default");
  auto root = workspace_root(*state);
  ASSERT_TRUE(root.ok());
  EXPECT_FALSE(fs::exists(root.value() / "knowledge" / "redbook"));

  auto media = entry("xhs-note");
  media.content.title = "pictures";
  media.assets.image_urls = {"https://img.example.com/a.jpg"};
  // No checked download is installed here: the web picture is refused.
  EXPECT_EQ(ingest_knowledge_entry(nullptr, *state, media).error(), "remote download not available");
}

TEST(KnowledgeEntryIngest, ImportsFindsDuplicatesAndAnnounces) {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  auto state = testing::make_test_app_state(env, Json::object());

  auto page = entry(" text ");
  page.content.title = "  Hello page ";
  page.content.text = "Body text #travel";
  page.content.author = "Ann";
  page.content.author_id = "ann-1";
  page.content.tags = {"food"};
  page.source.source_url = "https://Example.com/post/1";
  page.options.dedupe_key = "key-1";
  page.options.allow_update = false;
  auto first = ingest_knowledge_entry(&kKnowledgeEventsToFrontEnd, *state, page);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value()["kind"], "text-note");
  EXPECT_EQ(first.value()["duplicate"], false);
  EXPECT_EQ(first.value()["duplicateBy"], nullptr);
  EXPECT_EQ(first.value()["entryId"], "knowledge-key-1");
  EXPECT_EQ(first.value()["authorId"], "ann-1");
  EXPECT_EQ(first.value()["requestedActions"]["autoTranscribe"], false);

  fs::path knowledge = workspace_knowledge_dir(*state).value();
  fs::path folder = knowledge / "redbook" / "knowledge-key-1";
  EXPECT_EQ(testing::read_file(folder / "content.md"), "Body text #travel");
  Json meta = Json::parse(testing::read_file(folder / "meta.json"));
  EXPECT_EQ(meta.size(), 32u);
  EXPECT_EQ(meta["type"], "text");
  EXPECT_EQ(meta["title"], "Hello page");
  EXPECT_EQ(meta["tags"], Json::parse(R"(["food","travel"])"));
  EXPECT_EQ(meta["stats"], Json::parse(R"({"likes":0,"collects":null})"));
  EXPECT_EQ(meta["sourceDomain"], "example.com");
  EXPECT_TRUE(fs::exists(knowledge / "authors" / "ann-1" / "meta.json"));
  EXPECT_EQ(sink->names(),
            (std::vector<std::string>{"knowledge:catalog-updated", "knowledge:changed", "knowledge:note-updated"}));
  EXPECT_EQ(sink->named("knowledge:note-updated")[0].payload(),
            Json::parse(R"({"noteId":"knowledge-key-1","kind":"text-note","hasTranscript":false})"));

  // The store holds the note, read back from its folder.
  auto notes = stored_notes(*state);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].id, "knowledge-key-1");

  // The same key: the duplicate answer keeps the kind as sent.
  auto again = ingest_knowledge_entry(&kKnowledgeEventsToFrontEnd, *state, page);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value(), Json::parse(R"({"success":true,"kind":" text ","duplicate":true,"updated":false,
                                          "entryId":"knowledge-key-1","duplicateBy":"dedupeKey"})"));

  // Without the key: the stored note's source URL, then a folder's meta.json.
  page.options.dedupe_key.reset();
  EXPECT_EQ(ingest_knowledge_entry(nullptr, *state, page).value()["duplicateBy"], "sourceUrl:store");
  // A folder whose meta.json holds the address with blanks around it: the
  // store keeps it as written (no match), the meta.json search trims it.
  fs::create_directories(knowledge / "redbook" / "planted");
  std::ofstream(knowledge / "redbook" / "planted" / "meta.json") << R"({"sourceUrl": " https://example.com/other "})";
  page.source.source_url = "https://example.com/other";
  auto by_meta = page;
  by_meta.kind = "webpage";
  by_meta.options.allow_update = true;
  auto rewritten = ingest_knowledge_entry(nullptr, *state, by_meta);
  ASSERT_TRUE(rewritten.ok()) << rewritten.error();
  EXPECT_EQ(rewritten.value()["duplicateBy"], "sourceUrl:meta");
  EXPECT_EQ(rewritten.value()["updated"], true);
  EXPECT_EQ(rewritten.value()["entryId"], "planted");
  EXPECT_EQ(Json::parse(testing::read_file(knowledge / "redbook" / "planted" / "meta.json"))["captureKind"], "webpage");
}

TEST(KnowledgeEntryIngest, ZhihuEntryFoundInRedbookAndIdClashTakesANewFolder) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path knowledge = workspace_knowledge_dir(*state).value();

  // An older Zhihu capture still under "redbook".
  fs::create_directories(knowledge / "redbook" / "old-zhihu");
  std::ofstream(knowledge / "redbook" / "old-zhihu" / "meta.json") << R"({"externalId": "z-9"})";
  auto zhihu = entry("zhihu-answer");
  zhihu.source.external_id = "z-9";
  zhihu.options.allow_update = false;
  EXPECT_EQ(ingest_knowledge_entry(nullptr, *state, zhihu).value()["entryId"], "old-zhihu");

  // Two text notes with the same title and nothing else to tell them apart:
  // the second takes "<id>-2" and the first keeps its folder.
  auto note = entry("text-note");
  note.content.title = "Same";
  note.content.text = "first";
  ASSERT_TRUE(ingest_knowledge_entry(nullptr, *state, note).ok());
  note.content.text = "second";
  auto second = ingest_knowledge_entry(nullptr, *state, note);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value()["entryId"], "knowledge-Same-2");
  EXPECT_EQ(testing::read_file(knowledge / "redbook" / "knowledge-Same" / "content.md"), "first");
  EXPECT_EQ(testing::read_file(knowledge / "redbook" / "knowledge-Same-2" / "content.md"), "second");

  // A folder left without meta.json by a failed import is taken over.
  fs::create_directories(knowledge / "redbook" / "knowledge-Broken");
  note.content.title = "Broken";
  EXPECT_EQ(ingest_knowledge_entry(nullptr, *state, note).value()["entryId"], "knowledge-Broken");
}

// A note whose id comes from a long Chinese title: the folder's name is cut
// to fit a Linux name with "knowledge-" before it and room for a clash's
// "-<n>", so the note imports (twice: the second takes "<id>-2"), as do a
// YouTube video with a long id.
TEST(KnowledgeEntryIngest, LongChineseIdsImportIntoNamesThatFit) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path knowledge = workspace_knowledge_dir(*state).value();
  std::string title;
  for (int i = 0; i < 90; ++i) title += "长";
  auto note = entry("text-note");
  note.content.title = title;
  note.content.text = "first";
  auto first = ingest_knowledge_entry(nullptr, *state, note);
  ASSERT_TRUE(first.ok()) << first.error();
  const std::string id = first.value()["entryId"];
  EXPECT_TRUE(id.starts_with("knowledge-长"));
  EXPECT_LE(id.size() + 8, 255u);
  EXPECT_EQ(testing::read_file(knowledge / "redbook" / id / "content.md"), "first");

  note.content.text = "second";
  auto second = ingest_knowledge_entry(nullptr, *state, note);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value()["entryId"], id + "-2");
  EXPECT_EQ(testing::read_file(knowledge / "redbook" / (id + "-2") / "content.md"), "second");

  auto video = entry("youtube-video");
  video.source.external_id = title;
  video.source.source_url = "https://www.youtube.com/watch?v=long";
  video.content.title = "Long";
  auto saved = ingest_knowledge_entry(nullptr, *state, video);
  ASSERT_TRUE(saved.ok()) << saved.error();
  const std::string video_id = saved.value()["entryId"];
  EXPECT_LE(video_id.size(), 255u);
  EXPECT_TRUE(fs::exists(knowledge / "youtube" / video_id / "meta.json"));
}

TEST(KnowledgeEntryIngest, NeverWritesThroughALinkOutOfTheKnowledgeFolder) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path knowledge = workspace_knowledge_dir(*state).value();
  fs::path outside = env.root() / "outside";
  fs::create_directories(outside);
  fs::create_directories(knowledge / "redbook");
  fs::create_symlink(outside, knowledge / "redbook" / "knowledge-Escape");
  auto note = entry("text-note");
  note.content.title = "Escape";
  note.content.text = "words";
  auto answer = ingest_knowledge_entry(nullptr, *state, note);
  // The link is another folder's name, so the note takes a free one inside.
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(fs::is_empty(outside));

  fs::remove_all(knowledge / "zhihu");
  fs::create_symlink(outside, knowledge / "zhihu");
  auto zhihu = entry("zhihu-article");
  zhihu.content.title = "Out";
  // Refused with the reason, never followed.
  EXPECT_EQ(ingest_knowledge_entry(nullptr, *state, zhihu).error(),
            "「" + (knowledge / "zhihu").string() + "」是一个链接，应用不经过链接读写或删除文件：请移走这个链接后再试");
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST(KnowledgeEntryIngest, ConcurrentImportsOfOneAuthorKeepEveryLink) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&, i] {
      auto note = entry("x-post");
      note.content.title = "post " + std::to_string(i);
      note.content.author = "Ann";
      note.content.author_id = "ann";
      note.source.source_domain = "x.com";
      ASSERT_TRUE(ingest_knowledge_entry(nullptr, *state, note).ok());
    });
  }
  for (auto& t : threads) t.join();
  fs::path knowledge = workspace_knowledge_dir(*state).value();
  Json meta = Json::parse(testing::read_file(knowledge / "authors" / "ann" / "meta.json"));
  EXPECT_EQ(meta["linkedNoteIds"].size(), 20u);
  EXPECT_EQ(stored_notes(*state).size(), 20u);
}

TEST(KnowledgeImportApi, EntriesRouteAnswersAndOthersFallThrough) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto ok = serve_knowledge_import_api(*state, "POST", "/api/knowledge/entries",
                                       R"({"kind":"text","content":{"title":"T","text":"x"}})");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body["entryId"], "knowledge-T");

  auto bad = serve_knowledge_import_api(*state, "POST", "/api/knowledge/entries", R"({"kind":"a","kind":"b"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body["success"], false);
  EXPECT_TRUE(bad.body["error"].get<std::string>().starts_with("knowledge entry request 无法解析: ")) << bad.body;

  auto refused = serve_knowledge_import_api(*state, "POST", "/api/knowledge/entries", R"({"kind":"movie"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["error"], "暂不支持的 knowledge entry kind: movie");

  for (auto [method, path] : {std::pair{"GET", "/api/knowledge/entries"}, std::pair{"POST", "/api/other"}}) {
    auto missing = serve_knowledge_import_api(*state, method, path, "{}");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, Json::parse(R"({"success":false,"error":"not found"})"));
  }
}

}  // namespace
}  // namespace zarvo
