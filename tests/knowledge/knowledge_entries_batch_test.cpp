// Many knowledge entries ingested at once against the same entries ingested
// one by one, each in a home of its own: the same answers, the same files,
// the same notes in the store and the same catalog rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_import_api.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/schema.h"
#include "records/knowledge_records.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

KnowledgeEntryIngestRequest entry(const char* kind, const char* title) {
  KnowledgeEntryIngestRequest request;
  request.kind = kind;
  request.content.title = title;
  return request;
}

// Entries that meet every way a duplicate is found, in the order a batch
// must take them: keys written by earlier entries of the same run, a key two
// planted folders share, an older Zhihu capture under "redbook", folder
// names that clash, an author named twice, an entry of another space and a
// video entry between the notes.
std::vector<KnowledgeEntryIngestRequest> mixed_entries() {
  std::vector<KnowledgeEntryIngestRequest> list;
  auto first = entry("text", "First");
  first.content.text = "Body #travel";
  first.content.author = "Ann";
  first.content.author_id = "ann-1";
  first.source.source_url = "https://example.com/p/1";
  first.options.dedupe_key = "k1";
  first.options.allow_update = false;
  list.push_back(first);
  auto second = entry("xhs-note", "Second");
  second.options.dedupe_key = "k2";
  second.source.external_id = "e2";
  second.content.stats = KnowledgeEntryStatsInput{5, 2};
  list.push_back(second);
  list.push_back(first);  // the same key, no update: the duplicate answer
  auto updated = first;
  updated.options.allow_update = true;
  updated.content.text = "Body changed #food";
  list.push_back(updated);
  auto by_url = entry("webpage", "By address");
  by_url.source.source_url = "https://example.com/p/1";
  by_url.options.allow_update = true;
  list.push_back(by_url);
  auto by_external = entry("xhs-note", "By external id");
  by_external.source.external_id = "e2";
  by_external.options.allow_update = true;
  list.push_back(by_external);
  auto shared = entry("xhs-note", "Shared key");
  shared.options.dedupe_key = "shared";
  shared.options.allow_update = true;
  list.push_back(shared);
  auto zhihu = entry("zhihu-answer", "Old zhihu");
  zhihu.source.external_id = "z-9";
  zhihu.options.allow_update = true;
  list.push_back(zhihu);
  auto elsewhere = entry("text", "Elsewhere");
  elsewhere.space_id = "elsewhere";
  list.push_back(elsewhere);
  list.push_back(entry("youtube-video", "No video id"));
  list.push_back(entry("text", "Same title"));
  list.push_back(entry("text", "Same title"));
  auto again_ann = entry("xhs-note", "Ann again");
  again_ann.content.author = "Ann";
  again_ann.content.author_id = "ann-1";
  again_ann.options.dedupe_key = "k3";
  list.push_back(again_ann);
  auto new_url = entry("webpage", "New address");
  new_url.source.source_url = "https://example.com/p/2";
  list.push_back(new_url);
  auto new_url_again = new_url;
  new_url_again.options.allow_update = true;
  list.push_back(new_url_again);
  return list;
}

// Time stamps taken while writing differ from run to run.
void drop_times(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      const std::string& key = it.key();
      if (key.size() > 2 && key.ends_with("At")) {
        it = value.erase(it);
        continue;
      }
      drop_times(*it);
      ++it;
    }
  } else if (value.is_array()) {
    for (Json& item : value) drop_times(item);
  }
}

struct Outcome {
  std::vector<std::string> answers;
  std::map<std::string, std::string> files;
  std::vector<std::string> notes;
  std::vector<std::string> catalog;
};

using Ingest = std::function<std::vector<Result<Json>>(AppState&, const std::vector<KnowledgeEntryIngestRequest>&)>;

Outcome ingest_in_a_new_home(const Ingest& ingest) {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path knowledge = workspace_knowledge_dir(*state).value();
  for (const char* name : {"planted-a", "planted-b"})
    testing::write_file(knowledge / "redbook" / name / "meta.json", R"({"dedupeKey": "shared"})");
  testing::write_file(knowledge / "redbook" / "old-zhihu" / "meta.json", R"({"externalId": "z-9"})");

  Outcome outcome;
  for (const Result<Json>& answer : ingest(*state, mixed_entries()))
    outcome.answers.push_back(answer.ok() ? answer.value().dump() : "error: " + answer.error());
  for (const auto& file : fs::recursive_directory_iterator(knowledge)) {
    if (!file.is_regular_file()) continue;
    std::string text = testing::read_file(file.path());
    if (file.path().extension() == ".json") {
      Json value = Json::parse(text);
      drop_times(value);
      text = value.dump();
    }
    outcome.files[fs::relative(file.path(), knowledge).string()] = text;
  }
  auto notes = with_store(*state, [](const AppStore& store) { return store_list<KnowledgeNoteRecord>(store); });
  for (KnowledgeNoteRecord note : notes.value()) {
    note.created_at.clear();
    note.folder_path.reset();
    outcome.notes.push_back(record_to_value(note).dump());
  }
  std::sort(outcome.notes.begin(), outcome.notes.end());
  auto db = ensure_and_open_knowledge_catalog(*state);
  EXPECT_TRUE(db.ok());
  if (db.ok()) {
    auto rows = prepare_statement(*db,
                                  "SELECT item_id || '|' || kind || '|' || coalesce(note_type, '') || '|' || title || "
                                  "'|' || author || '|' || coalesce(source_url, '') || '|' || preview_text || '|' || "
                                  "tags_json FROM knowledge_items ORDER BY item_id");
    EXPECT_TRUE(rows.ok());
    while (rows.ok() && rows->step().value_or(false)) outcome.catalog.push_back(rows->text(0).value_or("?"));
  }
  return outcome;
}

TEST(KnowledgeEntriesIngest, WritesWhatTheSameEntriesOneByOneWrite) {
  const Outcome one_by_one = ingest_in_a_new_home([](AppState& state, const auto& requests) {
    std::vector<Result<Json>> answers;
    for (const auto& request : requests)
      answers.push_back(ingest_knowledge_entry(&kKnowledgeEventsToFrontEnd, state, request));
    return answers;
  });
  const Outcome at_once = ingest_in_a_new_home([](AppState& state, const auto& requests) {
    return ingest_knowledge_entries(&kKnowledgeEventsToFrontEnd, state, requests);
  });
  ASSERT_EQ(one_by_one.answers.size(), mixed_entries().size());
  EXPECT_EQ(at_once.answers, one_by_one.answers);
  EXPECT_EQ(at_once.files, one_by_one.files);
  EXPECT_EQ(at_once.notes, one_by_one.notes);
  EXPECT_EQ(at_once.catalog, one_by_one.catalog);
  // The run met what it was made to meet.
  EXPECT_NE(one_by_one.answers[2].find(R"("updated":false)"), std::string::npos) << one_by_one.answers[2];
  EXPECT_NE(one_by_one.answers[4].find(R"("duplicateBy":"sourceUrl:store")"), std::string::npos)
      << one_by_one.answers[4];
  EXPECT_NE(one_by_one.answers[6].find(R"("entryId":"planted-)"), std::string::npos) << one_by_one.answers[6];
  EXPECT_NE(one_by_one.answers[7].find(R"("entryId":"old-zhihu")"), std::string::npos) << one_by_one.answers[7];
  EXPECT_EQ(one_by_one.answers[8].rfind("error: ", 0), 0u);
  EXPECT_EQ(one_by_one.answers[9].rfind("error: ", 0), 0u);
  EXPECT_FALSE(one_by_one.catalog.empty());
}

TEST(KnowledgeEntriesIngest, AnnouncesARunOnceThenEachNote) {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  auto state = testing::make_test_app_state(env, Json::object());
  auto a = entry("text", "A");
  a.options.dedupe_key = "a";
  a.options.allow_update = false;
  auto b = entry("text", "B");
  b.options.dedupe_key = "b";
  b.options.allow_update = false;
  auto answers = ingest_knowledge_entries(&kKnowledgeEventsToFrontEnd, *state, {a, b, a});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2].value()["updated"], false);
  EXPECT_EQ(sink->names(), (std::vector<std::string>{"knowledge:catalog-updated", "knowledge:changed",
                                                     "knowledge:note-updated", "knowledge:note-updated"}));
  EXPECT_EQ(
      with_store(*state, [](const AppStore& store) { return store_list<KnowledgeNoteRecord>(store).size(); }).value(),
      2u);
  // Nothing to write: no announcement.
  auto again = ingest_knowledge_entries(&kKnowledgeEventsToFrontEnd, *state, {a, b});
  EXPECT_EQ(again[0].value()["updated"], false);
  EXPECT_EQ(sink->names().size(), 4u);
}

}  // namespace
}  // namespace zarvo
