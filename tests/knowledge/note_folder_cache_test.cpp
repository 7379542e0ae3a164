// The note folder reader's cache: after every kind of change it answers what
// a fresh read answers, and a read after one import parses only the note
// that changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app_state/workspace.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "records/knowledge_records.h"
#include "records/record.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/knowledge_folder_readers.h"
#include "workspace/note_folder_cache.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

Json as_values(const std::vector<KnowledgeNoteRecord>& notes) {
  Json out = Json::array();
  for (const KnowledgeNoteRecord& note : notes) out.push_back(record_to_value(note));
  return out;
}

// A read that keeps nothing from before, with the cache put back as it was
// kept afterwards by a cached read.
Json fresh_read(const fs::path& knowledge) {
  auto kept = kept_note_folders(knowledge);
  forget_note_folders();
  Json notes = as_values(load_platform_note_records(knowledge));
  keep_note_folders(knowledge, *kept);
  return notes;
}

// Parses counted during one cached read, and its records.
std::pair<uint64_t, Json> cached_read(const fs::path& knowledge) {
  uint64_t before = note_folders_parsed();
  Json notes = as_values(load_platform_note_records(knowledge));
  return {note_folders_parsed() - before, notes};
}

void plant_note(const fs::path& dir, const std::string& id, const std::string& extra = "") {
  testing::write_file(dir / "meta.json", R"({"id":")" + id + R"(","createdAt":"1)" + id.substr(id.size() - 1) +
                                             R"(","title":"T )" + id + "\"" + extra + "}");
  testing::write_file(dir / "content.md", "Body of " + id + " #tag");
}

struct SettleTime {
  explicit SettleTime(std::chrono::milliseconds settle) { set_note_folder_settle_time(settle); }
  ~SettleTime() { set_note_folder_settle_time(std::chrono::seconds(2)); }
};

TEST(NoteFolderCache, AnswersAsAFreshReadAfterEachChange) {
  testing::TempEnv env;
  SettleTime settle(std::chrono::milliseconds(0));
  forget_note_folders();
  fs::path k = env.root() / "knowledge";
  plant_note(k / "redbook" / "a", "note-a", R"(,"images":["images/1.jpg","images/deep/2.jpg"])");
  testing::write_file(k / "redbook" / "a" / "images" / "1.jpg", "jpg");
  testing::write_file(k / "redbook" / "a" / "images" / "deep" / "2.jpg", "jpg");
  plant_note(k / "zhihu" / "b", "note-b", R"(,"transcriptFile":"sub/t.md","cover":"../outside.jpg")");
  testing::write_file(k / "zhihu" / "b" / "sub" / "t.md", "said once");
  plant_note(k / "wechat" / "c", "note-c");
  plant_note(k / "redbook" / "d", "note-d");

  auto [first_parses, first] = cached_read(k);
  EXPECT_EQ(first_parses, 4u);
  EXPECT_EQ(first, fresh_read(k));
  auto [unchanged_parses, unchanged] = cached_read(k);
  EXPECT_EQ(unchanged_parses, 0u);
  EXPECT_EQ(unchanged, first);

  // Each change, the parses it costs, and those of the read after it: a
  // folder that changed during a read (a misfiled one moved) is parsed again.
  struct Change {
    const char* name;
    std::function<void()> make;
    uint64_t parses;
    uint64_t next_parses = 0;
  };
  std::vector<Change> changes = {
      {"meta rewritten", [&] { plant_note(k / "redbook" / "a", "note-a", R"(,"images":["images/1.jpg"],"likes":9)"); },
       1},
      {"content rewritten longer", [&] { testing::write_file(k / "wechat" / "c" / "content.md", "Longer body #new"); },
       1},
      {"transcript rewritten", [&] { testing::write_file(k / "zhihu" / "b" / "sub" / "t.md", "said twice"); }, 1},
      {"image reference added",
       [&] {
         plant_note(k / "redbook" / "d", "note-d", R"(,"images":["images/deep/x.jpg"])");
         testing::write_file(k / "redbook" / "d" / "images" / "deep" / "x.jpg", "jpg");
       },
       1},
      {"deep image removed", [&] { fs::remove(k / "redbook" / "d" / "images" / "deep" / "x.jpg"); }, 1},
      {"outside cover appears", [&] { testing::write_file(k / "zhihu" / "outside.jpg", "jpg"); }, 1},
      {"cover file added", [&] { testing::write_file(k / "wechat" / "c" / "images" / "cover.jpg", "jpg"); }, 1},
      {"html page added", [&] { testing::write_file(k / "wechat" / "c" / "content.html", "<p>"); }, 1},
      {"html page removed", [&] { fs::remove(k / "wechat" / "c" / "content.html"); }, 1},
      {"folder added", [&] { plant_note(k / "zhihu" / "e", "note-e"); }, 1},
      {"folder deleted", [&] { fs::remove_all(k / "redbook" / "a"); }, 0},
      {"meta made unreadable", [&] { testing::write_file(k / "wechat" / "c" / "meta.json", "{"); }, 1},
      {"misfiled note moved", [&] { plant_note(k / "redbook" / "f", "note-f", R"(,"captureKind":"zhihu-answer")"); }, 2,
       1},
  };
  for (const Change& change : changes) {
    Json before = fresh_read(k);
    change.make();
    auto [parses, notes] = cached_read(k);
    EXPECT_EQ(parses, change.parses) << change.name;
    EXPECT_EQ(notes, fresh_read(k)) << change.name;
    EXPECT_NE(notes, before) << change.name;
    EXPECT_EQ(cached_read(k).first, change.next_parses) << change.name;
    EXPECT_EQ(cached_read(k).first, 0u) << change.name;
  }
  EXPECT_TRUE(fs::exists(k / "zhihu" / "f" / "meta.json"));
}

TEST(NoteFolderCache, SameSizeRewriteRightAfterAReadIsSeen) {
  testing::TempEnv env;
  forget_note_folders();
  fs::path k = env.root() / "knowledge";
  fs::path a = k / "redbook" / "a";
  testing::write_file(a / "meta.json", R"({"id":"a","title":"first"})");
  testing::write_file(a / "content.md", "aaaa");
  EXPECT_EQ(cached_read(k).second[0]["content"], "aaaa");
  // Same size, same inode, very likely the same timestamp tick.
  std::ofstream(a / "content.md", std::ios::binary | std::ios::in | std::ios::out) << "bbbb";
  std::ofstream(a / "meta.json", std::ios::binary | std::ios::in | std::ios::out) << R"({"id":"a","title":"again"})";
  Json notes = cached_read(k).second;
  EXPECT_EQ(notes[0]["content"], "bbbb");
  EXPECT_EQ(notes[0]["title"], "again");
  EXPECT_EQ(notes, fresh_read(k));
}

TEST(NoteFolderCache, AnotherKnowledgeFolderReplacesWhatWasKept) {
  testing::TempEnv env;
  SettleTime settle(std::chrono::milliseconds(0));
  forget_note_folders();
  fs::path one = env.root() / "one" / "knowledge";
  fs::path two = env.root() / "two" / "knowledge";
  plant_note(one / "redbook" / "a", "note-a");
  plant_note(two / "redbook" / "a", "note-b");
  EXPECT_EQ(cached_read(one).first, 1u);
  auto [parses_two, notes_two] = cached_read(two);
  EXPECT_EQ(parses_two, 1u);
  EXPECT_EQ(notes_two[0]["id"], "note-b");
  auto [parses_one, notes_one] = cached_read(one);
  EXPECT_EQ(parses_one, 1u);
  EXPECT_EQ(notes_one[0]["id"], "note-a");
  forget_note_folders();
  EXPECT_EQ(cached_read(one).first, 1u);
}

TEST(NoteFolderCache, AnImportParsesOnlyItsOwnNote) {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  SettleTime settle(std::chrono::milliseconds(0));
  forget_note_folders();
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path k = workspace_knowledge_dir(*state).value();
  for (int i = 0; i < 20; ++i) plant_note(k / "redbook" / ("n" + std::to_string(i)), "note-" + std::to_string(i));
  EXPECT_EQ(cached_read(k).first, 20u);

  KnowledgeEntryIngestRequest request;
  request.kind = "text";
  request.content.title = "Imported";
  request.content.text = "A typed excerpt";
  uint64_t before = note_folders_parsed();
  auto answer = ingest_knowledge_entry(&kKnowledgeEventsToFrontEnd, *state, request);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The store's reload and the catalog refresh: the new note once, no other.
  EXPECT_EQ(note_folders_parsed() - before, 1u);
  EXPECT_EQ(sink->named("knowledge:catalog-updated").size(), 1u);
  EXPECT_EQ(cached_read(k).second, fresh_read(k));
}

}  // namespace
}  // namespace zarvo
