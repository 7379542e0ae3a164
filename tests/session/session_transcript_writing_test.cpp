// Transcript files and index, and the writes of a turn, a compaction and a
// fork, against real files in a temporary home and a real git.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "app_state/store_access.h"
#include "helpers/child_process.h"
#include "records/chat_records.h"
#include "session/history_messages.h"
#include "session/session_bundles.h"
#include "session/session_transcript_writing.h"
#include "session/session_transcripts.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

Json user(const std::string& text) { return Json{{"role", "user"}, {"content", text}}; }
Json assistant(const std::string& text) { return Json{{"role", "assistant"}, {"content", text}}; }

struct Kinds {
  std::vector<std::string> tags;
  std::vector<Json> messages;
};
Kinds kinds_of(const std::vector<SessionTranscriptFileEntry>& entries) {
  Kinds k;
  for (const auto& e : entries) {
    std::visit([&](const auto& body) { k.tags.push_back(std::string(std::decay_t<decltype(body)>::variant_tag)); },
               e.body);
    if (auto* m = std::get_if<TranscriptMessageEntry>(&e.body)) k.messages.push_back(m->message);
  }
  return k;
}

class TranscriptWriting : public ::testing::Test {
 protected:
  TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  const fs::path& store_path() const { return state->store_path; }

  void add_session(const std::string& id, const std::string& title, std::optional<Json> metadata) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      ChatSessionRecord session;
      session.id = id;
      session.title = title;
      session.created_at = "1";
      session.updated_at = "1";
      session.metadata = std::move(metadata);
      store_list<ChatSessionRecord>(store).push_back(session);
      return false;
    }));
  }
  std::vector<SessionTranscriptFileEntry> entries(const std::string& id) {
    auto read = read_transcript_entries(store_path(), id);
    EXPECT_TRUE(read.ok());
    return read.ok() ? *read : std::vector<SessionTranscriptFileEntry>{};
  }
  SessionTranscriptFileMeta meta(const std::string& id) {
    auto found = get_session_transcript_meta(store_path(), id);
    EXPECT_TRUE(found.ok() && *found) << id;
    return found.ok() && *found ? **found : SessionTranscriptFileMeta{};
  }
};

TEST_F(TranscriptWriting, AppendsOnlyWhatFollowsTheEqualPrefix) {
  add_session("s", "Plans", Json{{"mode", "write"}, {"prNumber", "12"}, {"tag", 3}});
  std::vector<Json> turn1 = {user("hello"), assistant("hi")};
  ASSERT_TRUE(write_session_transcript(*state, "s", "openai", "team", "m1", turn1).ok());
  EXPECT_EQ(kinds_of(entries("s")).tags, (std::vector<std::string>{"message", "message", "metadata"}));
  SessionTranscriptFileMeta first = meta("s");
  EXPECT_EQ(first.created_at, first.updated_at);
  EXPECT_EQ(first.title, "Plans");
  EXPECT_EQ(first.mode, "write");
  EXPECT_FALSE(first.pr_number);
  EXPECT_FALSE(first.tag);
  EXPECT_FALSE(first.git_branch);
  EXPECT_EQ(first.summary, "hello");
  EXPECT_EQ(first.message_count, 2);

  // The same list again: only a metadata entry.
  ASSERT_TRUE(write_session_transcript(*state, "s", "openai", "team", "m1", turn1).ok());
  // Two more messages: those two and a metadata entry.
  std::vector<Json> turn2 = turn1;
  turn2.push_back(user("more"));
  turn2.push_back(assistant("ok"));
  ASSERT_TRUE(write_session_transcript(*state, "s", "openai", "team", "m1", turn2).ok());
  // 1.0 is not the stored 1: the prefix ends there and everything after it
  // is appended again.
  std::vector<Json> numbers = {Json{{"role", "user"}, {"content", 1}}};
  std::vector<Json> numbers_float = {Json{{"role", "user"}, {"content", 1.0}}};
  auto k = kinds_of(entries("s"));
  EXPECT_EQ(k.tags,
            (std::vector<std::string>{"message", "message", "metadata", "metadata", "message", "message", "metadata"}));
  EXPECT_EQ(k.messages, turn2);
  EXPECT_EQ(meta("s").created_at, first.created_at);

  ASSERT_TRUE(write_session_transcript(*state, "n", "chat", "team", std::nullopt, numbers).ok());
  ASSERT_TRUE(write_session_transcript(*state, "n", "chat", "team", std::nullopt, numbers_float).ok());
  EXPECT_EQ(kinds_of(entries("n")).tags, (std::vector<std::string>{"message", "metadata", "message", "metadata"}));
  ASSERT_TRUE(write_session_transcript(*state, "n", "chat", "team", std::nullopt, numbers).ok());
  EXPECT_EQ(kinds_of(entries("n")).tags.size(), 5u);

  auto bundle = read_session_bundle(store_path(), "s");
  ASSERT_TRUE(bundle.ok() && *bundle);
  EXPECT_EQ((*bundle)->messages, turn2);
  EXPECT_EQ((*bundle)->message_count, 4);
  EXPECT_EQ((*bundle)->model_name, "m1");
}

TEST_F(TranscriptWriting, EveryEntryIdIsDistinct) {
  ASSERT_TRUE(write_session_transcript(*state, "s", "openai", "team", std::nullopt,
                                       {user("a"), assistant("b"), user("c"), assistant("d")})
                  .ok());
  ASSERT_TRUE(write_session_transcript(*state, "s", "openai", "team", std::nullopt,
                                       {user("a"), assistant("b"), user("c"), assistant("d")})
                  .ok());
  std::set<std::string> ids;
  for (const auto& e : entries("s")) std::visit([&](const auto& body) { ids.insert(body.entry_id); }, e.body);
  EXPECT_EQ(ids.size(), 6u);
}

TEST_F(TranscriptWriting, ASessionMissingFromTheStoreIsNewChat) {
  add_session("meta", "T", Json{{"prNumber", 42}, {"prUrl", "u"}, {"worktreePath", "/w"}, {"tag", "x"}});
  ASSERT_TRUE(write_session_transcript(*state, "gone", "chat", "team", std::nullopt, {user("x")}).ok());
  ASSERT_TRUE(write_session_transcript(*state, "meta", "chat", "team", std::nullopt, {user("x")}).ok());
  SessionTranscriptFileMeta gone = meta("gone");
  EXPECT_EQ(gone.title, "New Chat");
  EXPECT_FALSE(gone.mode || gone.tag || gone.pr_number || gone.pr_url || gone.worktree_path);
  SessionTranscriptFileMeta with = meta("meta");
  EXPECT_EQ(with.pr_number, 42);
  EXPECT_EQ(with.pr_url, "u");
  EXPECT_EQ(with.worktree_path, "/w");
  EXPECT_EQ(with.tag, "x");
  auto last = std::get<TranscriptMetadataEntry>(entries("meta").back().body);
  EXPECT_EQ(last.pr_number, 42);
  EXPECT_EQ(last.protocol, "chat");
  EXPECT_FALSE(last.git_branch);
}

TEST_F(TranscriptWriting, CompactionPreservesTheLastEightMessageEntries) {
  struct Case {
    const char* id;
    int messages;
    size_t preserved;
  };
  for (const Case& c : {Case{"three", 3, 3}, Case{"none", 0, 0}, Case{"twenty", 20, 8}}) {
    std::vector<Json> list;
    for (int i = 0; i < c.messages; ++i) list.push_back(user("m" + std::to_string(i)));
    ASSERT_TRUE(write_session_transcript(*state, c.id, "openai", "team", std::nullopt, list).ok());
    ASSERT_TRUE(rewrite_session_transcript(store_path(), c.id, "  the   summary ").ok());
    auto all = entries(c.id);
    auto boundary = std::get<TranscriptCompactBoundaryEntry>(all.back().body);
    EXPECT_EQ(boundary.preserved_entry_ids.size(), c.preserved) << c.id;
    EXPECT_EQ(boundary.preserved_message_count, static_cast<int64_t>(c.preserved));
    EXPECT_EQ(boundary.summary, "  the   summary ");
    std::vector<std::string> last_ids;
    for (const auto& e : all)
      if (auto* m = std::get_if<TranscriptMessageEntry>(&e.body)) last_ids.push_back(m->entry_id);
    last_ids.erase(last_ids.begin(), last_ids.end() - static_cast<std::ptrdiff_t>(c.preserved));
    EXPECT_EQ(boundary.preserved_entry_ids, last_ids);
    SessionTranscriptFileMeta m = meta(c.id);
    EXPECT_TRUE(m.has_compaction);
    EXPECT_EQ(m.summary, "the summary");
  }
  // A later write finds the boundary and keeps hasCompaction.
  ASSERT_TRUE(write_session_transcript(*state, "three", "openai", "team", std::nullopt, {user("new")}).ok());
  EXPECT_TRUE(meta("three").has_compaction);

  // A session without an index entry: the boundary is appended, the index
  // rewritten unchanged.
  auto before = read_transcript_index(store_path());
  ASSERT_TRUE(rewrite_session_transcript(store_path(), "unindexed", "s").ok());
  EXPECT_EQ(kinds_of(entries("unindexed")).tags, (std::vector<std::string>{"compact_boundary"}));
  EXPECT_EQ(read_transcript_index(store_path())->size(), before->size());
}

TEST_F(TranscriptWriting, ForkCopiesBundleAndTranscriptWithFreshIds) {
  EXPECT_TRUE(export_session_transcript(*state, "nothing", "copy0").ok());
  EXPECT_FALSE(fs::exists(env.app_data() / "session-bundles" / "copy0.json"));

  ASSERT_TRUE(write_session_transcript(*state, "src", "anthropic", "solo", "m", {user("q"), assistant("a")}).ok());
  ASSERT_TRUE(rewrite_session_transcript(store_path(), "src", "sum").ok());
  ASSERT_TRUE(export_session_transcript(*state, "src", "copy").ok());
  auto source = entries("src");
  auto copy = entries("copy");
  ASSERT_EQ(copy.size(), source.size());
  EXPECT_EQ(kinds_of(copy).messages, kinds_of(source).messages);
  auto boundary = std::get<TranscriptCompactBoundaryEntry>(copy.back().body);
  EXPECT_TRUE(boundary.preserved_entry_ids.empty());
  EXPECT_EQ(boundary.preserved_message_count, 2);
  EXPECT_EQ(boundary.session_id, "copy");
  EXPECT_NE(std::get<TranscriptMessageEntry>(copy[0].body).entry_id,
            std::get<TranscriptMessageEntry>(source[0].body).entry_id);
  SessionTranscriptFileMeta m = meta("copy");
  EXPECT_FALSE(m.has_compaction);
  EXPECT_EQ(m.protocol, "anthropic");
  EXPECT_EQ(m.message_count, 2);
  auto bundle = read_session_bundle(store_path(), "copy");
  ASSERT_TRUE(bundle.ok() && *bundle);
  EXPECT_EQ((*bundle)->runtime_mode, "solo");
}

TEST_F(TranscriptWriting, DeletingRemovesBothFilesAndBothIndexEntries) {
  ASSERT_TRUE(write_session_transcript(*state, "a", "openai", "team", std::nullopt, {user("x")}).ok());
  ASSERT_TRUE(write_session_transcript(*state, "b", "openai", "team", std::nullopt, {user("y")}).ok());
  ASSERT_TRUE(delete_session_runtime_files(store_path(), "a").ok());
  EXPECT_FALSE(fs::exists(env.app_data() / "session-bundles" / "a.json"));
  EXPECT_FALSE(fs::exists(env.app_data() / "session-transcripts" / "a.jsonl"));
  EXPECT_EQ(load_session_bundle_index(store_path())->size(), 1u);
  EXPECT_EQ(read_transcript_index(store_path())->size(), 1u);

  // A bundle already gone does not stop the rest.
  fs::remove(env.app_data() / "session-bundles" / "b.json");
  ASSERT_TRUE(delete_session_runtime_files(store_path(), "b").ok());
  EXPECT_FALSE(fs::exists(env.app_data() / "session-transcripts" / "b.jsonl"));
  EXPECT_TRUE(load_session_bundle_index(store_path())->empty());
  EXPECT_TRUE(read_transcript_index(store_path())->empty());

  // "latest" with no bundles goes on as an ordinary id.
  EXPECT_TRUE(delete_session_runtime_files(store_path(), "latest").ok());
}

TEST_F(TranscriptWriting, ABundleThatCannotBeDeletedStopsTheDeletion) {
  ASSERT_TRUE(write_session_transcript(*state, "held", "openai", "team", std::nullopt, {user("x")}).ok());
  fs::path bundle = env.app_data() / "session-bundles" / "held.json";
  fs::remove(bundle);
  fs::create_directories(bundle / "in-use");
  EXPECT_FALSE(delete_session_runtime_files(store_path(), "held").ok());
  EXPECT_EQ(load_session_bundle_index(store_path())->size(), 1u);
  EXPECT_TRUE(fs::exists(env.app_data() / "session-transcripts" / "held.jsonl"));
  EXPECT_EQ(read_transcript_index(store_path())->size(), 1u);
}

TEST_F(TranscriptWriting, IdsThatSanitiseAlikeKeepTheirOwnFiles) {
  ASSERT_TRUE(
      write_session_transcript(*state, "context-session:a:b-c", "openai", "team", std::nullopt, {user("one")}).ok());
  ASSERT_TRUE(
      write_session_transcript(*state, "context-session:a-b:c", "openai", "team", std::nullopt, {user("two")}).ok());
  EXPECT_EQ(kinds_of(entries("context-session:a:b-c")).messages, (std::vector<Json>{user("one")}));
  EXPECT_EQ(kinds_of(entries("context-session:a-b:c")).messages, (std::vector<Json>{user("two")}));
  auto first = read_session_bundle(store_path(), "context-session:a:b-c");
  auto second = read_session_bundle(store_path(), "context-session:a-b:c");
  ASSERT_TRUE(first.ok() && *first && second.ok() && *second);
  EXPECT_EQ((*first)->messages, (std::vector<Json>{user("one")}));
  EXPECT_EQ((*second)->messages, (std::vector<Json>{user("two")}));
}

TEST_F(TranscriptWriting, LatestWithoutBundlesIsAnOrdinaryId) {
  auto none = get_session_transcript_meta(store_path(), "latest");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(*none);
  EXPECT_FALSE(rewrite_session_transcript(store_path(), "latest", "s").ok());
}

TEST_F(TranscriptWriting, ConcurrentTurnsOfDifferentSessionsKeepEveryIndexEntry) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&, i] {
      std::string id = "thread-" + std::to_string(i);
      if (!write_session_transcript(*state, id, "openai", "team", std::nullopt, {user(id)}).ok()) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto bundles = load_session_bundle_index(store_path());
  auto transcripts = read_transcript_index(store_path());
  ASSERT_TRUE(bundles.ok() && transcripts.ok());
  EXPECT_EQ(bundles->size(), 20u);
  EXPECT_EQ(transcripts->size(), 20u);
}

TEST_F(TranscriptWriting, TheLatestSessionIsTheNewestBundle) {
  ASSERT_TRUE(write_session_transcript(*state, "a", "openai", "team", std::nullopt, {user("x")}).ok());
  ASSERT_TRUE(write_session_transcript(*state, "latest", "openai", "team", std::nullopt, {user("y"), user("z")}).ok());
  EXPECT_EQ(kinds_of(entries("a")).messages, (std::vector<Json>{user("x"), user("y"), user("z")}));
  EXPECT_EQ(meta("latest").session_id, "a");
}

// A write stops at its first failing step: what the steps before it wrote
// stays, nothing after it is touched, and the failure is the answer.
TEST_F(TranscriptWriting, AFailingStepKeepsWhatCameBeforeAndTouchesNothingAfter) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& bundle, const fs::path& bundle_index, const fs::path& transcript,
                       const fs::path& transcript_index)>
        break_it;
    bool bundle_written, bundle_index_written, transcript_written, transcript_index_written;
  };
  auto into_folder = [](const fs::path& path) {
    fs::remove(path);
    fs::create_directories(path);
  };
  const std::vector<Case> cases = {
      {"the bundle file", [&](auto& bundle, auto&, auto&, auto&) { into_folder(bundle); }, false, false, false, false},
      {"the bundle index", [&](auto&, auto& index, auto&, auto&) { into_folder(index); }, true, false, false, false},
      {"the transcript", [](auto&, auto&, auto& transcript, auto&) { testing::write_file(transcript, "\xff\n"); }, true,
       true, false, false},
      {"the transcript index",
       [](auto&, auto&, auto&, auto& index) { testing::write_file(index, R"({"sessions":[{"title":null}]})"); }, true,
       true, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "s" + std::to_string(++n);
    ASSERT_TRUE(write_session_transcript(*state, id, "openai", "team", std::nullopt, {user("one")}).ok());
    const fs::path bundle = *session_bundle_path(store_path(), id);
    const fs::path bundle_index = bundle.parent_path() / "index.json";
    const fs::path transcript = *session_transcript_path(store_path(), id);
    const fs::path transcript_index = transcript.parent_path() / "index.json";
    c.break_it(bundle, bundle_index, transcript, transcript_index);
    auto text = [](const fs::path& path) { return fs::is_regular_file(path) ? testing::read_file(path) : "<folder>"; };
    const std::vector<std::string> before = {text(bundle), text(bundle_index), text(transcript),
                                             text(transcript_index)};

    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a new updatedAt
    EXPECT_FALSE(write_session_transcript(*state, id, "openai", "team", std::nullopt,
                                          {user("one"), assistant("two"), user("three")})
                     .ok());
    const std::vector<std::string> after = {text(bundle), text(bundle_index), text(transcript), text(transcript_index)};
    EXPECT_EQ(after[0] != before[0], c.bundle_written);
    EXPECT_EQ(after[1] != before[1], c.bundle_index_written);
    EXPECT_EQ(after[2] != before[2], c.transcript_written);
    EXPECT_EQ(after[3] != before[3], c.transcript_index_written);
    if (c.transcript_written) {
      EXPECT_EQ(kinds_of(entries(id)).tags,
                (std::vector<std::string>{"message", "metadata", "message", "message", "metadata"}));
    }
    // Nothing flushed for a step that never came is left behind.
    for (const fs::path& dir : {bundle.parent_path(), transcript.parent_path()})
      for (const auto& file : fs::directory_iterator(dir))
        EXPECT_EQ(file.path().filename().string().find(".tmp-"), std::string::npos) << file.path();
    // Mend what was broken for the next case.
    for (const fs::path& path : {bundle, bundle_index})
      if (fs::is_directory(path)) fs::remove_all(path);
  }
}

class TranscriptIndex : public ::testing::Test {
 protected:
  TempEnv env;
  fs::path store_path = env.app_data() / "zarvo-state.json";
  fs::path dir() const { return env.app_data() / "session-transcripts"; }
};

SessionTranscriptFileMeta meta_of(const std::string& id, const std::string& time) {
  SessionTranscriptFileMeta m;
  m.session_id = id;
  m.created_at = time;
  m.updated_at = time;
  return m;
}

TEST_F(TranscriptIndex, The201stTranscriptDropsTheOldestAndItsFile) {
  for (int i = 1; i <= 200; ++i)
    ASSERT_TRUE(
        upsert_transcript_index_entry(store_path, meta_of("s" + std::to_string(i), std::to_string(100 + i))).ok());
  ASSERT_TRUE(append_transcript_entry(store_path, "s1", {TranscriptMessageEntry{"e", "s1", 1, "1"}}).ok());
  testing::write_file(env.app_data() / "session-bundles" / "s1.json", "{}");
  ASSERT_TRUE(upsert_transcript_index_entry(store_path, meta_of("later", "999")).ok());
  auto index = read_transcript_index(store_path);
  ASSERT_TRUE(index.ok());
  ASSERT_EQ(index->size(), 200u);
  EXPECT_EQ(index->front().session_id, "s2");
  EXPECT_FALSE(fs::exists(dir() / "s1.jsonl"));
  EXPECT_TRUE(fs::exists(env.app_data() / "session-bundles" / "s1.json"));
}

TEST_F(TranscriptIndex, UpsertKeepsCreatedAtAndRemoveDropsEveryCopy) {
  ASSERT_TRUE(upsert_transcript_index_entry(store_path, meta_of("a", "5")).ok());
  ASSERT_TRUE(upsert_transcript_index_entry(store_path, meta_of("a", "9")).ok());
  auto index = read_transcript_index(store_path);
  ASSERT_EQ(index->size(), 1u);
  EXPECT_EQ((*index)[0].created_at, "5");
  EXPECT_EQ((*index)[0].updated_at, "9");

  testing::write_file(dir() / "index.json", R"({"sessions":[{"sessionId":"d"},{"sessionId":"d"},{"sessionId":"e"}]})");
  ASSERT_TRUE(remove_transcript_index_entry(store_path, "d").ok());
  EXPECT_EQ(read_transcript_index(store_path)->size(), 1u);
  std::string before = testing::read_file(dir() / "index.json");
  ASSERT_TRUE(remove_transcript_index_entry(store_path, "nobody").ok());
  EXPECT_EQ(testing::read_file(dir() / "index.json"), before);
}

TEST_F(TranscriptIndex, ABrokenIndexIsAnErrorAndStaysAsItIs) {
  testing::write_file(dir() / "index.json", R"({"sessions":[{"title":null}]})");
  EXPECT_FALSE(read_transcript_index(store_path).ok());
  EXPECT_FALSE(upsert_transcript_index_entry(store_path, meta_of("a", "1")).ok());
  EXPECT_EQ(testing::read_file(dir() / "index.json"), R"({"sessions":[{"title":null}]})");
}

TEST_F(TranscriptIndex, ATranscriptThatIsNotUtf8FailsAMissingOneIsEmpty) {
  auto missing = read_transcript_entries(store_path, "none");
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->empty());
  testing::write_file(dir() / "bad.jsonl", "\xff\xfe\n");
  EXPECT_FALSE(read_transcript_entries(store_path, "bad").ok());
}

// git runs in the folder it is given, without a terminal prompt.
TEST(GitBranch, NamesTheBranchOfARepositoryAndNothingElsewhere) {
  TempEnv env;
  fs::path repo = env.root() / "repo";
  fs::create_directories(repo);
  auto git = [&](std::vector<std::string> args) {
    ChildProcessRequest request;
    request.argv = {"git", "-c", "user.email=t@example.invalid", "-c", "user.name=t"};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.working_dir = repo.string();
    auto out = run_child_process(request);
    ASSERT_TRUE(out.ok() && out->success()) << (out.ok() ? out->stderr_bytes : out.error());
  };
  git({"init", "-q", "-b", "feature/x"});
  git({"commit", "-q", "--allow-empty", "-m", "start"});
  EXPECT_EQ(current_git_branch_in(repo), "feature/x");
  EXPECT_FALSE(current_git_branch_in(env.root()));
  EXPECT_FALSE(current_git_branch_in(env.root() / "missing"));
}

TEST(ChildProcessPlace, StartsInTheGivenFolderWithTheGivenVariables) {
  TempEnv env;
  ChildProcessRequest request;
  request.argv = {"sh", "-c", "pwd; printf '%s' \"$GIT_TERMINAL_PROMPT\""};
  request.working_dir = env.root().string();
  request.extra_env = {"GIT_TERMINAL_PROMPT=0"};
  auto out = run_child_process(request);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->stdout_bytes, fs::canonical(env.root()).string() + "\n0");
}

// The lists a turn loop hands in: a turn's list starts with the session's
// earlier dialog read back from its bundle (tool rounds left out, texts
// trimmed), then grows by the turn's user message, each round's call and
// result and the answer.
Json tool_call(const std::string& id) {
  return Json{{"role", "assistant"},
              {"content", ""},
              {"tool_calls",
               Json::array(
                   {{{"id", id}, {"type", "function"}, {"function", {{"name", "workflow"}, {"arguments", "{}"}}}}})}};
}
Json tool_result(const std::string& id, const std::string& text) {
  return Json{{"role", "tool"}, {"tool_call_id", id}, {"content", text}};
}
std::vector<Json> read_back_history(const fs::path& store_path, const std::string& id) {
  auto bundle = load_session_bundle(store_path, id);
  return bundle.ok() ? history_to_provider_messages(*bundle) : std::vector<Json>{};
}

TEST_F(TranscriptWriting, ATurnsEarlierDialogReadBackFromTheBundleIsNotWrittenAgain) {
  std::vector<Json> expected;
  for (int turn = 0; turn < 3; ++turn) {
    const std::string n = std::to_string(turn);
    std::vector<Json> list = read_back_history(store_path(), "s");
    // A typed message and an answer with white space around them: the read
    // back history holds them trimmed.
    list.push_back(user("第 " + n + " 条\n"));
    expected.push_back(list.back());
    for (int round = 0; round < 2; ++round) {
      const std::string call = "call-" + n + "-" + std::to_string(round);
      list.push_back(tool_call(call));
      list.push_back(tool_result(call, round == 0 ? "结果" : "Error: 未找到"));
      expected.push_back(list[list.size() - 2]);
      expected.push_back(list.back());
      ASSERT_TRUE(write_session_transcript(*state, "s", "openai", "chat", "m", list).ok());
    }
    list.push_back(assistant("  好的 " + n + "\n"));
    expected.push_back(list.back());
    ASSERT_TRUE(write_session_transcript(*state, "s", "openai", "chat", "m", list).ok());
  }
  EXPECT_EQ(kinds_of(entries("s")).messages, expected);
  // The first turn's messages are where they were: read whole again, the
  // next write finds them as well.
  forget_held_transcripts();
  std::vector<Json> list = read_back_history(store_path(), "s");
  list.push_back(user("再来"));
  expected.push_back(list.back());
  ASSERT_TRUE(write_session_transcript(*state, "s", "openai", "chat", "m", list).ok());
  EXPECT_EQ(kinds_of(entries("s")).messages, expected);
}

// What a turn keeps from write to write of its growing list.
struct TurnWrites {
  TranscriptWriteMark mark;
  HeldBundleMessagesText text;
};

// A series of turns, tool rounds (results and errors), a list that no longer
// starts with the stored messages, a compaction, a line another writer
// appended, a fork and a deletion; `read_whole` forgets what the process
// holds before every step, so each write reads every file back; `as_turns`
// has the writes of one growing list keep what a turn keeps, and
// `marked_first` has each turn find its history's messages in the
// transcript before its first write, as a turn does while its first request
// is out. The files' texts, ids and times blanked.
std::map<std::string, std::string> files_after_series(bool read_whole, bool as_turns = false,
                                                      bool marked_first = false) {
  TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  const fs::path& store = state->store_path;
  auto step = [&](const std::function<Status()>& run) {
    if (read_whole) {
      forget_held_transcripts();
      forget_held_bundle_times();
    }
    Status done = run();
    EXPECT_TRUE(done.ok()) << done.error();
  };
  auto write = [&](const std::string& id, const std::vector<Json>& list, TurnWrites* turn = nullptr) {
    step([&] {
      return as_turns && turn
                 ? write_session_transcript(*state, id, "openai", "chat", "m", list, &turn->text, &turn->mark)
                 : write_session_transcript(*state, id, "openai", "chat", "m", list);
    });
  };
  for (int turn = 0; turn < 3; ++turn) {
    const std::string n = std::to_string(turn);
    TurnWrites kept;
    std::vector<Json> list = read_back_history(store, "a");
    list.push_back(user("问题 " + n + " "));
    if (marked_first) mark_transcript_history(store, "a", list, kept.mark);
    list.push_back(tool_call("c" + n));
    list.push_back(tool_result("c" + n, turn == 1 ? "Error: 失败" : "{\"ok\":true,\"n\":1.0}"));
    write("a", list, &kept);
    write("a", list, &kept);
    // Another session's write between two of this turn's.
    write("b", {user("另一个会话 " + n), assistant("嗯")});
    list.push_back(assistant("回答 " + n));
    write("a", list, &kept);
  }
  // The history shortened, as after a compaction: its messages follow the
  // old entries. Its list grows past the compaction and the outside line.
  TurnWrites resumed;
  write("a", {user("[Session resume summary]\n摘要"), assistant("回答 2"), user("继续")}, &resumed);
  step([&] { return rewrite_session_transcript(store, "a", "摘要"); });
  // Another writer's line: the next write sees it.
  step([&]() -> Status {
    ZARVO_TRY_ASSIGN(fs::path path, session_transcript_path(store, "a"));
    std::ofstream(path, std::ios::app)
        << R"({"type":"message","entry_id":"x","session_id":"a","message":{"role":"user","content":"外来"},"created_at":"1"})"
        << "\n";
    return ok_status();
  });
  write("a", {user("[Session resume summary]\n摘要"), assistant("回答 2"), user("继续"), user("外来"), assistant("好")},
        &resumed);
  step([&] { return export_session_transcript(*state, "a", "fork"); });
  std::vector<Json> forked = read_back_history(store, "fork");
  forked.push_back(user("分叉后"));
  write("fork", forked);
  step([&] { return delete_session_runtime_files(store, "b"); });
  write("b", {user("重新开始")});

  const std::regex blanked(R"re("(entry_id|created_at|createdAt|updatedAt)": ?"[^"]*"|"entry-[0-9]+")re");
  std::map<std::string, std::string> files;
  for (const char* folder : {"session-transcripts", "session-bundles"})
    for (const auto& file : fs::directory_iterator(env.app_data() / folder)) {
      std::string text = testing::read_file(file.path());
      // Summaries written in one millisecond keep their earlier order: the
      // indexes are compared by session.
      if (file.path().filename() == "index.json") {
        Json index = Json::parse(text);
        std::sort(index["sessions"].begin(), index["sessions"].end(),
                  [](const Json& x, const Json& y) { return x["sessionId"] < y["sessionId"]; });
        text = index.dump(2);
      }
      files[std::string(folder) + "/" + file.path().filename().string()] = std::regex_replace(text, blanked, "<$1>");
    }
  return files;
}

TEST(TranscriptWritingSeries, FilesEqualThoseOfWritesThatReadEverythingBack) {
  std::map<std::string, std::string> whole = files_after_series(true);
  for (auto [as_turns, marked_first] :
       std::initializer_list<std::pair<bool, bool>>{{false, false}, {true, false}, {true, true}}) {
    std::map<std::string, std::string> held = files_after_series(false, as_turns, marked_first);
    ASSERT_EQ(held.size(), whole.size());
    for (const auto& [name, text] : whole) {
      ASSERT_TRUE(held.count(name)) << name;
      EXPECT_EQ(held[name], text) << name << (as_turns ? " as turns" : "") << (marked_first ? ", marked first" : "");
    }
  }
  // The series reached every kind of entry.
  const std::string& a = whole["session-transcripts/a.jsonl"];
  EXPECT_NE(a.find("compact_boundary"), std::string::npos);
  EXPECT_NE(a.find("外来"), std::string::npos);
  EXPECT_NE(whole["session-transcripts/fork.jsonl"].find("分叉后"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
