// The store writer keeps the rows of whole sessions from pass to pass and
// copies under the store lock only the rows appended since: the session
// files it writes are those a save of every row writes, whatever changed the
// rows between passes (appends, changes in place, removals, repeated rows,
// the plain list accessors); and the rows it holds are used only while every
// change since told that it appended.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/session_file_names.h"
#include "app_state/session_record_marks.h"
#include "app_state/session_rows_held.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "helpers/text_paths.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int g_row = 0;

ChatMessageRecord message(const std::string& session_id, const std::string& content) {
  ChatMessageRecord m;
  m.id = "message-" + std::to_string(++g_row);
  m.session_id = session_id;
  m.role = g_row % 2 ? "user" : "assistant";
  m.content = content;
  m.created_at = std::to_string(1800000000000 + g_row);
  return m;
}

SessionTranscriptRecord transcript(const std::string& session_id) {
  SessionTranscriptRecord r;
  r.id = "transcript-" + std::to_string(++g_row);
  r.session_id = session_id;
  r.record_type = "message";
  r.role = "user";
  r.content = "第 " + std::to_string(g_row) + " 条";
  r.payload = Json{{"n", g_row}};
  r.created_at = 1800000000000 + g_row;
  return r;
}

SessionCheckpointRecord checkpoint(const std::string& session_id) {
  SessionCheckpointRecord r;
  r.id = "checkpoint-" + std::to_string(++g_row);
  r.session_id = session_id;
  r.checkpoint_type = "tool.call";
  r.summary = "tool completed";
  r.payload = Json{{"callId", "call-" + std::to_string(g_row)}};
  r.created_at = 1800000000000 + g_row;
  return r;
}

SessionToolResultRecord tool_result(const std::string& session_id) {
  SessionToolResultRecord r;
  r.id = "tool-result-" + std::to_string(++g_row);
  r.session_id = session_id;
  r.call_id = "call-" + std::to_string(g_row);
  r.tool_name = "workflow";
  r.success = true;
  r.result_text = "结果";
  r.payload = Json{{"result", Json::array({1, 2, 3})}};
  r.created_at = 1800000000000 + g_row;
  r.updated_at = r.created_at;
  return r;
}

ChatSessionRecord header(const std::string& id) {
  ChatSessionRecord s;
  s.id = id;
  s.title = "会话 " + id;
  s.created_at = "1800000000000";
  s.updated_at = "1800000000000";
  return s;
}

// One told append of every kind, and a second message.
void append_round(AppStore& store, const std::string& id) {
  append_session_row(store, message(id, "问题"));
  append_session_row(store, transcript(id));
  append_session_row(store, checkpoint(id));
  append_session_tool_result(store, tool_result(id));
  append_session_row(store, message(id, "回答"));
}

// What a session's files hold, the artifacts file without the time of its
// write.
struct SessionFiles {
  std::string lines;
  Json artifacts;
  bool operator==(const SessionFiles&) const = default;
};

SessionFiles session_files(const fs::path& data, const std::string& id) {
  SessionFiles files;
  files.lines = testing::read_file(data / "sessions" / (session_file_stem(id) + ".jsonl"));
  auto artifacts = parse_json_value(testing::read_file(data / "session-artifacts" / (session_file_stem(id) + ".json")));
  if (artifacts) {
    files.artifacts = *artifacts;
    files.artifacts.erase("updatedAt");
  }
  return files;
}

TEST(SessionRowsHeld, TheWritersFilesAreThoseOfASaveOfEveryRow) {
  testing::TempEnv env;
  const fs::path data = env.app_data();
  auto store = std::make_unique<AppStore>();
  store->spaces = {SpaceRecord{"default", "默认空间", "1", "2"}};
  store->active_space_id = "default";
  auto state = make_app_state(data / "zarvo-state.json", std::move(store), env.root());
  state->store_writer->quiet_period = 5ms;
  const std::string long_id = "session-long", other_id = "session-other";
  ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                for (const std::string& id : {long_id, other_id}) {
                  session_rows_for_change<ChatSessionRecord>(s, id).push_back(header(id));
                  mark_session_records_whole(s, id);
                }
                for (int i = 0; i < 60; ++i) append_round(s, long_id);
                return true;
              }).ok());

  // Each step changes the store; after it the writer's files are compared
  // with those a save of the whole store writes in a folder of its own.
  struct Step {
    const char* what;
    std::function<void(AppStore&)> change;
  };
  const std::vector<Step> steps{
      {"told appends", [&](AppStore& s) { append_round(s, long_id); }},
      {"told appends again", [&](AppStore& s) { append_round(s, long_id); }},
      {"both sessions, interleaved",
       [&](AppStore& s) {
         append_round(s, other_id);
         append_round(s, long_id);
         append_round(s, other_id);
       }},
      {"an early message changed in place",
       [&](AppStore& s) {
         for (auto& m : session_rows_for_change<ChatMessageRecord>(s, long_id))
           if (m.session_id == long_id) {
             m.content = "改过的第一条";
             break;
           }
         append_round(s, long_id);
       }},
      {"a row equal in whole to an earlier one",
       [&](AppStore& s) {
         ChatMessageRecord copy;
         for (const auto& m : store_list<ChatMessageRecord>(std::as_const(s)))
           if (m.session_id == long_id) copy = m;
         append_session_row(s, copy);
       }},
      {"an early checkpoint removed",
       [&](AppStore& s) {
         auto& rows = session_rows_for_change<SessionCheckpointRecord>(s, long_id);
         rows.erase(std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.session_id == long_id; }));
         append_round(s, long_id);
       }},
      {"a transcript record changed through the plain accessor",
       [&](AppStore& s) {
         for (auto& r : store_list<SessionTranscriptRecord>(s))
           if (r.session_id == long_id) r.content = "整个列表里改的";
       }},
      {"told appends after it", [&](AppStore& s) { append_round(s, long_id); }},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                  step.change(s);
                  return true;
                }).ok());
    ASSERT_TRUE(wait_for_store_saved(*state, 20s).ok());
    auto whole = with_store(*state, [](const AppStore& s) { return snapshot_app_store(s); });
    ASSERT_TRUE(whole.ok());
    const fs::path reference = env.root() / ("reference-" + std::to_string(++n));
    ASSERT_TRUE(persist_app_store(reference / "zarvo-state.json", **whole).ok());
    for (const std::string& id : {long_id, other_id}) {
      SessionFiles written = session_files(data, id), wanted = session_files(reference, id);
      EXPECT_FALSE(wanted.lines.empty());
      EXPECT_EQ(written.lines, wanted.lines) << id;
      EXPECT_EQ(written.artifacts, wanted.artifacts) << id;
    }
  }
  EXPECT_TRUE(wait_for_store_writer(*state, 20s));
}

// The held rows of a session are used only while every change of its rows
// since told it appended; the store's account says how many.
TEST(SessionRowsHeld, HeldRowsAreUsedOnlyAfterToldAppends) {
  const std::string id = "session-a";
  auto whole_store = [&] {
    AppStore store;
    session_rows_for_change<ChatSessionRecord>(store, id).push_back(header(id));
    mark_session_records_whole(store, id);
    append_round(store, id);
    return store;
  };
  // What a pass holds after copying the store's rows of the session.
  auto held_after_copy = [&](AppStore& store) {
    HeldSessionRows held;
    SessionRowsPlan first = plan_session_rows_copy(store, held, {id}, false);
    EXPECT_TRUE(first.taken.reused.empty());
    held.sessions[id] = HeldSessionRows::Session{SessionRowGroup{}, first.taken.totals.at(id)};
    return held;
  };
  struct Case {
    const char* what;
    std::function<void(AppStore&)> change;
    bool reused;
    SessionRowCounts appended;
  };
  const std::vector<Case> cases{
      {"nothing", [](AppStore&) {}, true, {0, 0, 0, 0}},
      {"told appends", [&](AppStore& s) { append_round(s, id); }, true, {2, 1, 1, 1}},
      {"another session's rows",
       [&](AppStore& s) {
         append_session_row(s, message("session-b", "别的"));
         append_session_row(s, message(id, "这一条"));
       },
       true,
       {1, 0, 0, 0}},
      {"a change through the session's list",
       [&](AppStore& s) { session_rows_for_change<ChatMessageRecord>(s, id).push_back(message(id, "x")); },
       false,
       {}},
      {"the plain accessor",
       [&](AppStore& s) { store_list<SessionCheckpointRecord>(s).push_back(checkpoint(id)); },
       false,
       {}},
      {"the store replaced", [&](AppStore& s) { s = whole_store(); }, false, {}},
      {"rows appended past the account",
       [&](AppStore& s) { session_list_marked_by_caller<SessionToolResultRecord>(s).push_back(tool_result(id)); },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppStore store = whole_store();
    HeldSessionRows held = held_after_copy(store);
    c.change(store);
    SessionRowsPlan plan = plan_session_rows_copy(store, held, {id}, false);
    EXPECT_EQ(plan.taken.reused.count(id) > 0, c.reused);
    if (c.reused) {
      EXPECT_EQ(plan.appended.at(id), c.appended);
    }
  }
}

}  // namespace
}  // namespace zarvo
