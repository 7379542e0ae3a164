// Saving and loading the store with its session files, in a temporary data
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/builtin_skills_source.h"
#include "app_state/session_files.h"
#include "app_state/session_rows.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "core/atomic_file.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::read_file;
using testing::write_file;

template <class T>
void add_one(T& list) {
  list.push_back(typename T::value_type{});
}

// A store with one element in every list, a few sessions with rows, and
// values that must survive the text form.
AppStore rich_store() {
  AppStore s = initial_app_store();
  s.settings = Json{{"model_name", "m1"}, {"zeta", {{"b", 1.5}, {"a", nullptr}}}};
  for_each_field<AppStore>([&](const auto& f, size_t) {
    using T = typename std::decay_t<decltype(f)>::Type;
    if constexpr (IsVector<T>::value) {
      auto& list = s.*(f.member);
      if (list.empty()) add_one(list);
    }
  });
  s.debug_logs.clear();
  s.chat_sessions.clear();
  s.chat_messages.clear();
  s.session_context_records.clear();
  s.session_transcript_records.clear();
  s.session_checkpoints.clear();
  s.session_tool_results.clear();
  for (int i = 0; i < 3; ++i) {
    ChatSessionRecord session;
    session.id = "session-" + std::to_string(100 + i);
    session.title = "会话 " + std::to_string(i);
    session.created_at = std::to_string(1000 + i);
    session.updated_at = std::to_string(2000 + i);
    session.metadata = Json{{"workingDirectory", i == 0 ? "  /tmp/work  " : "   "}};
    s.chat_sessions.push_back(session);
    for (int m = 0; m < 2; ++m) {
      ChatMessageRecord msg;
      msg.id = "message-" + std::to_string(i) + "-" + std::to_string(m);
      msg.session_id = session.id;
      msg.role = m == 0 ? "user" : "assistant";
      msg.content = "hello\n\"quoted\"";
      msg.created_at = std::to_string(3000 + m);
      s.chat_messages.push_back(msg);
    }
  }
  s.legacy_imported_at = "1700000000000";
  s.wechat_official_bindings[0].secret = "wx-secret";
  return s;
}

// The store as it looks after a save and a load: rows live in session files,
// sessions come back from the index as headers.
AppStore without_session_rows(AppStore s) {
  s.settings["zarvo_auth_session_json"] = "";  // the saved copy never carries a sign-in
  s.chat_messages.clear();
  s.session_transcript_records.clear();
  s.session_checkpoints.clear();
  s.session_tool_results.clear();
  s.session_context_records.clear();
  for (auto& session : s.chat_sessions) {
    session.archived = false;
    session.archived_at.reset();
    session.deleted_at.reset();
  }
  return s;
}

// Names the members that differ, so a failure says where.
void expect_same_store(const AppStore& a, const AppStore& b) {
  for_each_field<AppStore>([&](const auto& f, size_t) {
    EXPECT_TRUE(a.*(f.member) == b.*(f.member)) << "member " << f.key << " differs:\n"
                                                << json_compact_text(to_json_value(a.*(f.member))) << "\n"
                                                << json_compact_text(to_json_value(b.*(f.member)));
  });
}

TEST(StorePersist, FreshDataFolderGetsTheInitialStore) {
  TempEnv env(TempEnv::Store::None);
  fs::path path = app_store_path();
  EXPECT_EQ(path, env.app_data() / "zarvo-state.json");
  EXPECT_TRUE(fs::is_directory(env.app_data()));
  AppStore s = load_app_store(path);
  EXPECT_FALSE(fs::exists(path));  // nothing is written on a first start
  ASSERT_EQ(s.spaces.size(), 1u);
  EXPECT_EQ(s.spaces[0].id, "default");
  EXPECT_EQ(s.spaces[0].name, "默认空间");
  EXPECT_EQ(s.spaces[0].created_at, s.spaces[0].updated_at);
  EXPECT_EQ(s.active_space_id, "default");
  EXPECT_TRUE(s.settings.is_object() && s.settings.empty());
  EXPECT_EQ(s.assistant_state.last_error, "Torvane assistant daemon is idle.");
}

TEST(StorePersist, SaveAndLoadRoundTrip) {
  TempEnv env;
  fs::path path = app_store_path();
  AppStore original = rich_store();
  ASSERT_TRUE(persist_app_store(path, original).ok());

  std::string text = read_file(path);
  for (const char* key : {"chatSessions", "chatMessages", "sessionContextRecords", "sessionTranscriptRecords",
                          "sessionCheckpoints", "sessionToolResults", "debugLogs"})
    EXPECT_NE(text.find("\"" + std::string(key) + "\": []"), std::string::npos) << key;
  EXPECT_EQ(text.find("wx-secret"), std::string::npos) << "credentials are stored protected";
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::none);

  fs::path sessions = env.app_data() / "sessions";
  std::string index = read_file(sessions / "index.json");
  EXPECT_NE(index.find("\"messageCount\": 2"), std::string::npos);
  EXPECT_NE(index.find("\"workingDirectory\": \"/tmp/work\""), std::string::npos);
  EXPECT_NE(index.find("\"workingDirectory\": null"), std::string::npos);
  std::string lines = read_file(sessions / "session-100.jsonl");
  EXPECT_TRUE(lines.starts_with("{\"type\":\"session\",\"id\":\"session-100\""));
  EXPECT_NE(lines.find("\n{\"type\":\"message\",\"id\":\"message-0-0\""), std::string::npos);
  EXPECT_TRUE(fs::exists(env.app_data() / "session-artifacts" / "session-100.json"));

  AppStore loaded = load_app_store(path);
  expect_same_store(loaded, without_session_rows(original));
}

TEST(StorePersist, SessionFileRules) {
  TempEnv env;
  fs::path path = app_store_path();
  AppStore s = initial_app_store();
  ChatSessionRecord a, b;
  a.id = "sa";
  a.title = "a";
  b.id = "sb";
  b.title = "b";
  s.chat_sessions = {a, b};
  ChatMessageRecord m;
  m.id = "m1";
  m.session_id = "sa";
  s.chat_messages = {m, m};  // the same id twice: the file keeps the first
  ChatMessageRecord orphan;
  orphan.id = "m2";
  orphan.session_id = "nobody";
  s.chat_messages.push_back(orphan);
  // An existing file of a session without rows is left untouched; its old
  // message count survives in the index.
  write_file(env.app_data() / "sessions" / "sb.jsonl", "untouched\n");
  write_file(env.app_data() / "sessions" / "index.json",
             R"([{"id":"sb","title":"b","createdAt":"","updatedAt":"","messageCount":12}])");
  ASSERT_TRUE(persist_app_store(path, s).ok());
  EXPECT_EQ(read_file(env.app_data() / "sessions" / "sb.jsonl"), "untouched\n");
  std::string sa = read_file(env.app_data() / "sessions" / "sa.jsonl");
  EXPECT_EQ(std::count(sa.begin(), sa.end(), '\n'), 2);
  auto index = read_session_index(path);
  ASSERT_TRUE(index.ok()) << index.error();
  ASSERT_EQ(index->size(), 2u);
  EXPECT_EQ((*index)[0].message_count, 1);
  EXPECT_EQ((*index)[1].message_count, 12);
  EXPECT_FALSE(fs::exists(env.app_data() / "sessions" / "nobody.jsonl"));
  EXPECT_TRUE(fs::exists(env.app_data() / "session-artifacts" / "nobody.json"));
}

TEST(StorePersist, UnreadableStoreIsKeptAside) {
  TempEnv env;
  fs::path path = app_store_path();
  ASSERT_TRUE(persist_app_store(path, rich_store()).ok());
  std::string full = read_file(path);
  write_file(path, full.substr(0, full.size() / 2));
  AppStore loaded = load_app_store(path);
  EXPECT_EQ(loaded.active_space_id, "default");
  EXPECT_EQ(loaded.spaces.size(), 1u);
  bool kept = false;
  for (const auto& e : fs::directory_iterator(env.app_data())) {
    if (e.path().filename().string().starts_with("zarvo-state.json.corrupt-")) {
      kept = true;
      EXPECT_EQ(read_file(e.path()), full.substr(0, full.size() / 2));
    }
  }
  EXPECT_TRUE(kept);
  // Sessions still come back from the index.
  EXPECT_EQ(loaded.chat_sessions.size(), 3u);
}

TEST(StorePersist, UnreadableArtifactKeepsEveryArtifactFile) {
  TempEnv env;
  fs::path path = app_store_path();
  ASSERT_TRUE(persist_app_store(path, rich_store()).ok());
  // A store from before the index (no index, no session file) has its
  // artifacts read; one of them is damaged.
  fs::remove_all(env.app_data() / "sessions");
  write_file(env.app_data() / "session-artifacts" / "session-101.json", "{\"sessionId\":");
  AppStore loaded = load_app_store(path);
  EXPECT_TRUE(loaded.chat_messages.empty());  // all or nothing: none applied
  bool kept = false;
  for (const auto& e : fs::directory_iterator(env.app_data())) {
    if (e.path().filename().string().starts_with("session-artifacts.corrupt-")) {
      kept = true;
      EXPECT_TRUE(fs::exists(e.path() / "session-100.json"));
      EXPECT_TRUE(fs::exists(e.path() / "session-102.json"));
    }
  }
  EXPECT_TRUE(kept);
}

TEST(StorePersist, LoadRepairsThePreviousRun) {
  TempEnv env;
  fs::path path = app_store_path();
  AppStore s = initial_app_store();
  s.assistant_state.listening = true;
  s.assistant_state.last_error = "Torvane assistant daemon local listener is running.";
  s.debug_logs = {"a line"};
  ASSERT_TRUE(persist_app_store(path, s).ok());
  AppStore loaded = load_app_store(path);
  EXPECT_FALSE(loaded.assistant_state.listening);
  EXPECT_EQ(loaded.assistant_state.last_error, "Torvane assistant daemon is idle.");

  s.assistant_state.last_error = "Torvane assistant daemon local listener is running!";
  ASSERT_TRUE(persist_app_store(path, s).ok());
  EXPECT_EQ(load_app_store(path).assistant_state.last_error, "Torvane assistant daemon local listener is running!");

  s.assistant_state.enabled = false;
  s.assistant_state.auto_start = true;
  s.assistant_state.listening = false;
  s.assistant_state.last_error.reset();
  ASSERT_TRUE(persist_app_store(path, s).ok());
  EXPECT_TRUE(load_app_store(path).assistant_state.enabled);
  s.assistant_state.last_error = "Torvane assistant daemon stopped.";
  ASSERT_TRUE(persist_app_store(path, s).ok());
  EXPECT_FALSE(load_app_store(path).assistant_state.enabled);
}

SkillRecord skill_named(std::string name, bool builtin) {
  SkillRecord s;
  s.name = std::move(name);
  s.is_builtin = builtin;
  if (builtin) s.source_scope = "builtin";
  s.disabled = false;
  return s;
}

bool has_skill(const AppStore& s, std::string_view name) {
  return std::any_of(s.skills.begin(), s.skills.end(), [&](const SkillRecord& k) { return k.name == name; });
}

// The built-in skills reach the store through the loader start-up installs:
// without one a load keeps the stored skills and writes nothing; with one, a
// built-in the program no longer ships goes, a new one comes, the user's stay.
// The load itself writes nothing: the refresh reaches the file through the
// store writer of the state made from it.
TEST(StorePersist, BuiltinSkillsComeFromTheInstalledLoader) {
  TempEnv env;
  fs::path path = app_store_path();
  AppStore s = initial_app_store();
  s.skills = {skill_named("gone-builtin", true), skill_named("mine", false)};
  ASSERT_TRUE(persist_app_store(path, s).ok());
  std::string before = read_file(path);

  install_builtin_skills_loader(nullptr);
  AppStore kept = load_app_store(path);
  EXPECT_TRUE(has_skill(kept, "gone-builtin"));
  EXPECT_TRUE(has_skill(kept, "mine"));
  EXPECT_EQ(read_file(path), before);

  install_builtin_skills_loader([] { return std::vector<SkillRecord>{skill_named("shipped", true)}; });
  AppStore refreshed = load_app_store(path);
  install_builtin_skills_loader(nullptr);
  EXPECT_FALSE(has_skill(refreshed, "gone-builtin"));
  EXPECT_TRUE(has_skill(refreshed, "shipped"));
  EXPECT_TRUE(has_skill(refreshed, "mine"));
  EXPECT_EQ(read_file(path), before);
  auto state = make_app_state(path, std::make_unique<AppStore>(std::move(refreshed)), env.root());
  schedule_store_persist(*state);
  EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  EXPECT_NE(read_file(path), before) << "a refresh that changed the skills is written back";
}

TEST(StorePersist, BurstOfChangesCoalesces) {
  TempEnv env;
  fs::path path = app_store_path();
  auto state = make_app_state(path, std::make_unique<AppStore>(initial_app_store()), env.root());
  for (int i = 0; i < 1000; ++i) {
    auto r = change_store(*state, [i](AppStore& s) {
      s.settings["counter"] = i;
      return i;
    });
    ASSERT_TRUE(r.ok());
  }
  EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  EXPECT_FALSE(state->saver_running->load());
  EXPECT_EQ(state->save_generation->load(), 1000u);
  EXPECT_EQ(state->store_writer->saved_generation.load(), 1000u);
  // A thousand changes in a burst are one write (two if the burst was
  // interrupted for longer than the quiet period), never one per change.
  EXPECT_GE(state->store_writer->writes.load(), 1u);
  EXPECT_LE(state->store_writer->writes.load(), 2u);
  auto on_disk = read_app_store_json(read_file(path));
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(on_disk->settings["counter"], 999);
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(env.app_data()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(StorePersist, BrokenStoreLock) {
  TempEnv env;
  auto state = make_app_state(app_store_path(), std::make_unique<AppStore>(initial_app_store()), env.root());
  state->store->mark_broken();
  EXPECT_EQ(read_app_settings(*state).error(), "状态锁已损坏");
  EXPECT_EQ(read_active_space_id(*state).error(), "状态锁已损坏");
  EXPECT_EQ(read_settings_and_active_space(*state).error(), "状态锁已损坏");
  auto change = change_store(*state, [](AppStore&) { return 1; });
  ASSERT_FALSE(change.ok());
  EXPECT_EQ(change.error(), "状态锁已损坏");
  EXPECT_EQ(state->save_generation->load(), 0u);
}

TEST(StorePersist, PruneKeepsTheNewestSessions) {
  AppStore s;
  for (int i = 0; i < 10002; ++i) {
    ChatSessionRecord c;
    c.id = "s" + std::to_string(i);
    c.updated_at = std::to_string(100000 + i);
    s.chat_sessions.push_back(c);
  }
  ChatMessageRecord old_msg;
  old_msg.id = "m";
  old_msg.session_id = "s0";
  s.chat_messages.push_back(old_msg);
  auto removed = prune_chat_sessions_over_limit(s);
  EXPECT_EQ(removed, (std::vector<std::string>{"s1", "s0"}));
  EXPECT_EQ(s.chat_sessions.size(), 10000u);
  EXPECT_TRUE(s.chat_messages.empty());
  EXPECT_TRUE(prune_chat_sessions_over_limit(s).empty());
}

TEST(SessionRows, GroupAndAppend) {
  AppStore s;
  auto msg = [](const char* id, const char* session) {
    ChatMessageRecord m;
    m.id = id;
    m.session_id = session;
    return m;
  };
  s.chat_messages = {msg("1", "b"), msg("2", "a"), msg("3", "b"), msg("4", "")};
  auto groups = group_session_rows(s);
  EXPECT_TRUE(s.chat_messages.empty());
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].session_id, "");
  EXPECT_EQ(groups[1].session_id, "a");
  EXPECT_EQ(groups[2].chat_messages.size(), 2u);
  for (auto& g : groups) append_session_rows(s, std::move(g));
  std::vector<std::string> ids;
  for (const auto& m : s.chat_messages) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"4", "2", "1", "3"}));
  AppStore empty;
  EXPECT_TRUE(group_session_rows(empty).empty());
}

}  // namespace
}  // namespace zarvo
