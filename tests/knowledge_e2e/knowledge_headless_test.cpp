// The knowledge ingest through `zarvo --headless`, with the fake official
// service on 127.0.0.1 as the transcription service: a web page entry and
// its re-imports, refusals, a planted video note resumed by the listing and
// transcribed, deletions, and the store file's notes; a note's media saved
// into its folder, loopback media and pages never requested, and the folder
// dialog's error without a desktop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_state/app_store.h"
#include <httplib.h>

#include "support/fake_official.h"
#include "support/loopback_server.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using Exchange = testing::HeadlessExchange;

// Sends one call and reads lines until its reply, keeping the events seen.
Exchange ask(testing::HeadlessChild& child, int id, const char* channel, const Json& payload) {
  return testing::ask_channel(child, id, channel, payload);
}

std::vector<std::string> names(const Exchange& exchange) {
  std::vector<std::string> out;
  for (const auto& [name, payload] : exchange.events)
    if (name.starts_with("knowledge:")) out.push_back(name);
  return out;
}

TEST(KnowledgeHeadless, ImportsFindsDuplicatesTranscribesAndDeletes) {
  testing::TempEnv env;
  testing::FakeOfficial service;
  AppStore store = testing::initial_local_store();
  store.settings["transcription_endpoint"] = service.api_root();
  store.settings["transcription_model"] = "whisper-1";
  store.settings["transcription_key"] = "sk-headless";
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  fs::path knowledge = env.home() / ".zarvo" / "spaces" / "default" / "knowledge";

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  // The start-up index run ends first, so its events stay out of the calls below.
  for (int i = 0; i < 300; ++i) {
    Json status = ask(child, id++, "knowledge:get-index-status", Json::object()).reply["value"];
    if (status.is_object() && status["lastIndexedAt"].is_string() && status["isBuilding"] == false) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Json page{{"kind", "webpage"},
            {"source", {{"sourceUrl", "https://example.com/articles/knowledge.html"}}},
            {"content",
             {{"title", "A page"},
              {"text", "Text of the page #reading"},
              {"html", "<p>page</p>"},
              {"author", "Ann"},
              {"authorId", "ann"}}},
            {"options", {{"dedupeKey", "page-1"}, {"allowUpdate", false}}}};
  Exchange first = ask(child, id++, "knowledge:ingest-entry", page);
  ASSERT_EQ(first.reply["ok"], true) << first.reply;
  Json answer = first.reply["value"];
  EXPECT_EQ(answer["duplicate"], false);
  std::string note_id = answer["entryId"];
  fs::path folder = knowledge / "redbook" / note_id;
  EXPECT_EQ(Json::parse(testing::read_file(folder / "meta.json")).size(), 32u);
  EXPECT_EQ(testing::read_file(folder / "content.md"), "Text of the page #reading");
  EXPECT_EQ(testing::read_file(folder / "content.html"), "<p>page</p>");
  EXPECT_TRUE(fs::exists(knowledge / "authors" / "ann" / "profile.md"));
  EXPECT_EQ(names(first),
            (std::vector<std::string>{"knowledge:catalog-updated", "knowledge:changed", "knowledge:note-updated"}));

  // Re-imports: by the key, by the stored address, by a meta.json's address.
  EXPECT_EQ(ask(child, id++, "knowledge:ingest-entry", page).reply["value"]["duplicateBy"], "dedupeKey");
  page["options"].erase("dedupeKey");
  EXPECT_EQ(ask(child, id++, "knowledge:ingest-entry", page).reply["value"]["duplicateBy"], "sourceUrl:store");
  testing::write_file(knowledge / "redbook" / "planted-page" / "meta.json",
                      R"({"sourceUrl": " https://example.com/p2 "})");
  page["source"]["sourceUrl"] = "https://example.com/p2";
  EXPECT_EQ(ask(child, id++, "knowledge:ingest-entry", page).reply["value"]["duplicateBy"], "sourceUrl:meta");

  // Refusals.
  Exchange bad = ask(child, id++, "knowledge:ingest-entry", Json{{"kind", 5}});
  EXPECT_EQ(bad.reply["ok"], false);
  EXPECT_TRUE(bad.reply["error"].get<std::string>().starts_with("knowledge ingest entry payload 无效: ")) << bad.reply;
  EXPECT_EQ(ask(child, id++, "knowledge:ingest-entry", Json{{"kind", "  "}}).reply["error"],
            "knowledge entry kind 不能为空");
  EXPECT_EQ(ask(child, id++, "knowledge:ingest-entry", Json{{"kind", "webpage"}, {"spaceId", "other"}}).reply["error"],
            "当前仅支持写入活动空间；请求 spaceId=other，活动空间=default");

  // A planted note with a local video: resumed by the listing and transcribed.
  fs::path video_note = knowledge / "redbook" / "video-note";
  testing::write_file(video_note / "meta.json",
                      R"({"id":"video-note","title":"Clip","transcriptionStatus":"processing","createdAt":"5"})");
  testing::write_file(video_note / "video.mp4", "MP4-BYTES");
  (void)ask(child, id++, "knowledge:list", Json());
  Json meta;
  for (int i = 0; i < 400; ++i) {
    meta = Json::parse(testing::read_file(video_note / "meta.json"), nullptr, false);
    if (meta.is_object() && meta.value("transcriptionStatus", "") == "completed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(meta["transcriptionStatus"], "completed") << meta;
  EXPECT_EQ(testing::read_file(video_note / "transcript.md"), "你好");
  auto calls = service.transcription_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fields.at("model"), "whisper-1");
  EXPECT_EQ(calls[0].file_bytes, "MP4-BYTES");
  EXPECT_NE(calls[0].bearer, "none");

  // Deletion: the folder goes; an unknown id; a note whose folder is a link
  // is refused with the link named, and both the link and what it leads to
  // stay.
  EXPECT_EQ(ask(child, id++, "knowledge:delete", Json(note_id)).reply["value"], Json::parse(R"({"success":true})"));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(ask(child, id++, "knowledge:delete", Json("no-such-note")).reply["value"]["error"], "笔记不存在");
  testing::write_file(knowledge / "kept" / "target" / "meta.json", R"({"id":"linked-note"})");
  fs::create_directory_symlink(knowledge / "kept" / "target", knowledge / "redbook" / "linked-note");
  (void)ask(child, id++, "knowledge:list", Json());
  Json linked = ask(child, id++, "knowledge:delete", Json("linked-note")).reply;
  EXPECT_NE(linked.dump().find("是一个链接"), std::string::npos) << linked;
  EXPECT_NE(linked["value"]["success"], true) << linked;
  EXPECT_TRUE(fs::exists(knowledge / "kept" / "target" / "meta.json"));
  EXPECT_TRUE(fs::is_symlink(knowledge / "redbook" / "linked-note"));

  testing::HeadlessRun run = testing::finish_headless(child);
  EXPECT_EQ(run.exit_code, 0);
  Json saved = Json::parse(testing::read_file(env.app_data() / "zarvo-state.json"));
  ASSERT_TRUE(saved["knowledgeNotes"].is_array()) << saved["knowledgeNotes"];
  ASSERT_FALSE(saved["knowledgeNotes"].empty());
  for (const Json& note : saved["knowledgeNotes"]) {
    size_t keys = note.is_object() ? note.size() : note.size();
    EXPECT_EQ(keys, 28u) << note;
  }
}

TEST(KnowledgeHeadless, SavesNoteMediaAndNeverRequestsLoopbackMedia) {
  testing::TempEnv env;
  testing::ScopedVariables no_desktop;
  no_desktop.unset("DISPLAY");
  no_desktop.unset("WAYLAND_DISPLAY");
  httplib::Server server;
  std::atomic<int> hits{0};
  server.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("{\"urlDefault\":\"//ci.example.com/a.jpg\"}", "text/html");
  });
  std::thread thread;
  std::string base = "http://127.0.0.1:" + std::to_string(testing::serve_on_loopback(server, thread));
  fs::path redbook = env.home() / ".zarvo" / "spaces" / "default" / "knowledge" / "redbook";

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  Json note{{"kind", "xhs-video"},
            {"content", {{"title", "Media note"}, {"transcript", "said"}}},
            {"assets",
             {{"imageUrls", {"data:image/jpeg;base64,/9j/", "data:IMAGE/GIF;base64,R0lGODlh"}},
              {"coverUrl", "data:IMAGE/GIF;base64,R0lGODlh"},
              {"videoUrl", "data:video/mp4;base64,AAAA"}}}};
  Exchange saved = ask(child, id++, "knowledge:ingest-entry", note);
  ASSERT_EQ(saved.reply["ok"], true) << saved.reply;
  fs::path folder = redbook / saved.reply["value"]["entryId"].get<std::string>();
  Json meta = Json::parse(testing::read_file(folder / "meta.json"));
  EXPECT_EQ(meta["images"], Json::array({"images/image-1.jpg", "images/image-2.gif"}));
  EXPECT_EQ(meta["cover"], "images/image-2.gif");
  EXPECT_EQ(meta["video"], "video.mp4");
  EXPECT_EQ(testing::read_file(folder / "video.mp4"), std::string(3, '\0'));

  // A loopback picture is refused by the checked download; nothing is requested.
  Json loopback_image{{"kind", "xhs-note"},
                      {"content", {{"title", "Loopback picture"}}},
                      {"assets", {{"imageUrls", {base + "/a.png"}}}}};
  Exchange refused = ask(child, id++, "knowledge:ingest-entry", loopback_image);
  EXPECT_EQ(refused.reply["error"], "private or local network urls are not available to agents") << refused.reply;
  // A Xiaohongshu note without media whose page is on loopback: the page is
  // never fetched and the note keeps the entry's (empty) media.
  Json loopback_page{{"kind", "xhs-note"},
                     {"content", {{"title", "Loopback page"}}},
                     {"source", {{"sourceUrl", base + "/explore/1"}, {"sourceDomain", "www.xiaohongshu.com"}}}};
  Exchange paged = ask(child, id++, "knowledge:ingest-entry", loopback_page);
  ASSERT_EQ(paged.reply["ok"], true) << paged.reply;
  Json paged_meta =
      Json::parse(testing::read_file(redbook / paged.reply["value"]["entryId"].get<std::string>() / "meta.json"));
  EXPECT_EQ(paged_meta["images"], Json::array());
  EXPECT_EQ(hits, 0);

  // Without a desktop the folder dialog's error is the answer.
  EXPECT_EQ(ask(child, id++, "knowledge:docs:add-folder", Json()).reply["error"],
            "file dialog is not available without a desktop session");

  testing::HeadlessRun run = testing::finish_headless(child);
  EXPECT_EQ(run.exit_code, 0);
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace zarvo
