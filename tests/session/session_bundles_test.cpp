// The bundle files and their index: the cap of 200, "latest", a corrupt
// index set aside and rebuilt, and the summary of a bundle.
#include <gtest/gtest.h>

#include <filesystem>

#include "session/session_bundles.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

SessionRuntimeBundle bundle_of(const std::string& id, const std::string& updated_at, std::vector<Json> messages = {}) {
  SessionRuntimeBundle bundle;
  bundle.session_id = id;
  bundle.created_at = updated_at;
  bundle.updated_at = updated_at;
  bundle.protocol = "openai";
  bundle.runtime_mode = "team";
  bundle.message_count = static_cast<int64_t>(messages.size());
  bundle.messages = std::move(messages);
  return bundle;
}

class BundleFiles : public ::testing::Test {
 protected:
  TempEnv env;
  fs::path store_path = env.app_data() / "zarvo-state.json";
  fs::path dir() const { return env.app_data() / "session-bundles"; }
};

TEST_F(BundleFiles, The201stBundleDropsTheOldestAndItsFile) {
  for (int i = 1; i <= 200; ++i)
    ASSERT_TRUE(write_session_bundle(store_path, bundle_of("s" + std::to_string(i), std::to_string(1000 + i))).ok());
  testing::write_file(env.app_data() / "session-transcripts" / "s1.jsonl", "kept\n");
  ASSERT_TRUE(fs::exists(dir() / "s1.json"));
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("new", "5000")).ok());

  auto index = load_session_bundle_index(store_path);
  ASSERT_TRUE(index.ok());
  ASSERT_EQ(index->size(), 200u);
  EXPECT_EQ(index->front().session_id, "s2");
  EXPECT_EQ(index->back().session_id, "new");
  EXPECT_FALSE(fs::exists(dir() / "s1.json"));
  EXPECT_TRUE(fs::exists(env.app_data() / "session-transcripts" / "s1.jsonl"));
}

TEST_F(BundleFiles, RewritingABundleReplacesItsEntryAndMovesIt) {
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("a", "10")).ok());
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("b", "11")).ok());
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("a", "12")).ok());
  auto index = load_session_bundle_index(store_path);
  ASSERT_TRUE(index.ok());
  ASSERT_EQ(index->size(), 2u);
  EXPECT_EQ((*index)[0].session_id, "b");
  EXPECT_EQ((*index)[1].session_id, "a");
  EXPECT_EQ((*index)[1].updated_at, "12");
}

TEST(BundleText, MessagesGivenApartAreWrittenAsTheRecordWritesThem) {
  SessionRuntimeBundle bundle;
  bundle.session_id = "s";
  bundle.created_at = "1";
  bundle.updated_at = "2";
  bundle.protocol = "openai";
  bundle.runtime_mode = "chat";
  bundle.model_name = "m";
  const std::vector<std::vector<Json>> cases = {
      {},
      {Json{{"role", "user"}, {"content", "你好\n\"引号\""}}},
      {Json{{"role", "user"}, {"content", "a"}},
       Json{{"role", "assistant"},
            {"content", ""},
            {"tool_calls", Json::array({{{"id", "c"}, {"function", {{"name", "w"}, {"arguments", "{}"}}}}})}},
       Json{{"role", "tool"}, {"tool_call_id", "c"}, {"content", Json::array()}}, Json(nullptr), Json(1.5),
       Json::object()},
  };
  for (const auto& messages : cases) {
    bundle.message_count = static_cast<int64_t>(messages.size());
    SessionRuntimeBundle whole = bundle;
    whole.messages = messages;
    EXPECT_EQ(session_bundle_text(bundle, messages), record_text(whole)) << messages.size();
    // Its own messages are not read.
    EXPECT_EQ(session_bundle_text(whole, messages), record_text(whole));
  }
}

// A list that grows between writes: each write with the text kept from the
// last one writes what a write of the whole list writes; a kept text longer
// than the list given is not used.
TEST(BundleText, TheKeptTextOfAGrowingListWritesTheWholeList) {
  SessionRuntimeBundle bundle;
  bundle.session_id = "s";
  bundle.created_at = "1";
  bundle.protocol = "openai";
  bundle.runtime_mode = "chat";
  const std::vector<Json> added = {
      Json{{"role", "user"}, {"content", "第一条\n\"引号\""}},
      Json{{"role", "assistant"},
           {"content", ""},
           {"tool_calls", Json::array({{{"id", "c"}, {"function", {{"name", "w"}, {"arguments", "{}"}}}}})}},
      Json{{"role", "tool"}, {"tool_call_id", "c"}, {"content", Json::array()}},
      Json(nullptr),
      Json::object(),
      Json{{"role", "assistant"}, {"content", "好的"}},
  };
  HeldBundleMessagesText held;
  std::vector<Json> messages;
  // Writes after none, one and two added messages in turn.
  for (size_t step = 0, next = 0; next < added.size(); ++step) {
    for (size_t k = 0; k < step % 3 && next < added.size(); ++k) messages.push_back(added[next++]);
    bundle.updated_at = std::to_string(step);
    bundle.message_count = static_cast<int64_t>(messages.size());
    SessionRuntimeBundle whole = bundle;
    whole.messages = messages;
    EXPECT_EQ(session_bundle_text(bundle, messages, &held), record_text(whole)) << step;
    EXPECT_EQ(held.count, messages.size());
  }
  const std::vector<Json> shorter(messages.begin(), messages.begin() + 2);
  bundle.message_count = 2;
  SessionRuntimeBundle whole = bundle;
  whole.messages = shorter;
  EXPECT_EQ(session_bundle_text(bundle, shorter, &held), record_text(whole));
}

TEST(BundleIndexOrder, NumericThenBytewiseAndStable) {
  std::vector<SessionRuntimeBundleMeta> sessions;
  (void)upsert_session_bundle_meta(sessions, bundle_of("ten", "10"));
  (void)upsert_session_bundle_meta(sessions, bundle_of("nine", "9"));
  (void)upsert_session_bundle_meta(sessions, bundle_of("letter", "x1"));
  (void)upsert_session_bundle_meta(sessions, bundle_of("nine-again", "9"));
  std::vector<std::string> ids;
  for (const auto& m : sessions) ids.push_back(m.session_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"nine", "nine-again", "ten", "letter"}));
}

TEST_F(BundleFiles, ResolvesLatest) {
  auto none = resolve_session_bundle_id(store_path, "latest");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No session bundles found");
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("a", "10")).ok());
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("b", "11")).ok());
  struct Case {
    const char* given;
    const char* resolved;
  };
  for (const Case& c : {Case{" latest \n", "b"}, Case{"Latest", "Latest"}, Case{"  a ", "a"}, Case{"  ", ""}}) {
    auto id = resolve_session_bundle_id(store_path, c.given);
    ASSERT_TRUE(id.ok()) << c.given;
    EXPECT_EQ(*id, c.resolved) << c.given;
  }
}

TEST_F(BundleFiles, ACorruptIndexIsSetAsideAndRebuiltFromTheBundles) {
  ASSERT_TRUE(
      write_session_bundle(store_path, bundle_of("a", "20", {Json{{"role", "user"}, {"content", " hi  there "}}})).ok());
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("b", "10")).ok());
  testing::write_file(dir() / "broken.json", "{");
  testing::write_file(dir() / "notes.txt", "{}");
  testing::write_file(dir() / "index.json", "not json");

  auto index = load_session_bundle_index(store_path);
  ASSERT_TRUE(index.ok()) << index.error();
  ASSERT_EQ(index->size(), 2u);
  EXPECT_EQ((*index)[0].session_id, "b");
  EXPECT_EQ((*index)[1].session_id, "a");
  EXPECT_EQ((*index)[1].summary, "hi there");
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir()))
    if (e.path().filename().string().rfind("index.json.corrupt-", 0) == 0) ++aside;
  EXPECT_EQ(aside, 1);

  // The rebuilt list is stored, so the next write keeps both earlier bundles.
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("c", "30")).ok());
  auto stored = read_record_text<SessionRuntimeBundleIndex>(testing::read_file(dir() / "index.json"));
  ASSERT_TRUE(stored.ok());
  std::vector<std::string> ids;
  for (const auto& m : stored->sessions) ids.push_back(m.session_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(BundleFiles, AWriteThatFindsTheIndexCorruptStoresTheRebuiltList) {
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("a", "20")).ok());
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("b", "10")).ok());
  testing::write_file(dir() / "index.json", "{\"sessions\": [");
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("c", "30")).ok());
  auto stored = read_record_text<SessionRuntimeBundleIndex>(testing::read_file(dir() / "index.json"));
  ASSERT_TRUE(stored.ok());
  std::vector<std::string> ids;
  for (const auto& m : stored->sessions) ids.push_back(m.session_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(BundleFiles, ReadsMissingAndUnreadableBundles) {
  auto missing = read_session_bundle(store_path, "nobody");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(*missing);
  auto messages = load_session_bundle(store_path, "nobody");
  ASSERT_TRUE(messages.ok());
  EXPECT_TRUE(messages->empty());
  testing::write_file(dir() / "bad.json", R"({"protocol": null})");
  EXPECT_FALSE(read_session_bundle(store_path, "bad").ok());
}

TEST_F(BundleFiles, RemovingAnEntryWritesOnlyWhenOneWasThere) {
  EXPECT_TRUE(remove_session_bundle_index_entry(store_path, "x").ok());
  EXPECT_FALSE(fs::exists(dir() / "index.json"));
  ASSERT_TRUE(write_session_bundle(store_path, bundle_of("x", "1")).ok());
  ASSERT_TRUE(remove_session_bundle_index_entry(store_path, "x").ok());
  auto index = load_session_bundle_index(store_path);
  ASSERT_TRUE(index.ok());
  EXPECT_TRUE(index->empty());
}

TEST(BundleSummary, FirstUserMessageDecides) {
  const std::string hundred(100, 'a');
  struct Case {
    Json messages;
    std::string summary;
  };
  const Case cases[] = {
      {Json::array({{{"role", "assistant"}, {"content", "x"}}, {{"role", "user"}, {"content", "  two \n\t words "}}}),
       "two words"},
      {Json::array({{{"role", "user"}, {"content", Json::array({"part"})}}, {{"role", "user"}, {"content", "later"}}}),
       ""},
      {Json::array({{{"role", "user"}, {"content", hundred}}}), std::string(79, 'a') + "\xE2\x80\xA6"},
      {Json::array({{{"role", "user"}, {"content", std::string(80, 'b')}}}), std::string(80, 'b')},
      {Json::array(), ""},
  };
  for (const auto& c : cases) {
    SessionRuntimeBundle bundle;
    for (const auto& m : c.messages) bundle.messages.push_back(m);
    EXPECT_EQ(session_bundle_meta(bundle).summary, c.summary) << c.messages.dump();
  }
}

}  // namespace
}  // namespace zarvo
