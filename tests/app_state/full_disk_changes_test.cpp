// Changes made while no file can grow (a full disk, here the process's file
// size limit at zero): a setting, a memory added or updated, an advisor, a
// learning candidate's decision and the records the creating channels make
// answer failed, and none of them is written once space returns, nor read by
// the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/store_journal.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commerce/commerce_database.h"
#include "helpers/sqlite_connection.h"
#include "memory/memory_change_gate.h"
#include "memory/memory_files.h"
#include "memory/memory_files_mark.h"
#include "scheduler/scheduler_loops.h"
#include "startup/prepare_app_startup.h"
#include "records/record.h"
#include "records/torvane_records.h"
#include "json/json_write.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/no_file_grows.h"
#include "support/small_disk.h"
#include "support/task_contract_steps.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

// A content project "learning-project" whose candidate "candidate" (still
// pending) states `statement`, put into the store.
void add_learning_project(AppState& state, const std::string& statement) {
  TorvaneProjectRecord project;
  project.id = "learning-project";
  project.goal = "写一篇笔记";
  project.updated_at = "1";
  project.learning_candidates = {Json{{"id", "candidate"}, {"statement", statement}, {"status", "pending"}}};
  ASSERT_TRUE(edit_store(state, [&](AppStore& store) {
    store_torvane_state(store).projects.push_back(project);
    return true;
  }));
}

// That project as the store holds it.
Json learning_project(const AppState& state) {
  Json found;
  EXPECT_TRUE(visit_store(state, [&](const AppStore& store) {
    for (const TorvaneProjectRecord& project : store_torvane_state(store).projects)
      if (project.id == "learning-project") found = record_to_value(project);
  }));
  return found;
}

std::string stored_text(const fs::path& store_path) {
  std::string text = testing::read_file(store_path);
  std::error_code ec;
  if (fs::exists(store_journal_path(store_path), ec)) text += testing::read_file(store_journal_path(store_path));
  return text;
}

TEST(FullDisk, ChangesAnsweredAsFailedAreNeverStoredLater) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  ASSERT_TRUE(send("db:save-settings", Json{{"image_quality", "kept-before"}}).ok());
  auto kept = send("memory:add", Json{{"content", "kept-memory-before"}});
  ASSERT_TRUE(kept.ok()) << kept.error();
  const std::string kept_id = kept.value()["id"];
  add_learning_project(*state, "一条候选");
  ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(60)).ok());
  const Json project_before = learning_project(*state);
  {
    testing::NoFileGrows full;
    auto setting = send("db:save-settings", Json{{"image_quality", "refused-setting-marker"}});
    EXPECT_FALSE(setting.ok()) << setting.value().dump();
    auto memory = send("memory:add", Json{{"content", "refused-memory-marker"}});
    EXPECT_FALSE(memory.ok()) << memory.value().dump();
    auto update = send("memory:update", Json{{"id", kept_id}, {"content", "refused-update-marker"}});
    EXPECT_FALSE(update.ok()) << update.value().dump();
    auto advisor = send("advisors:create", Json{{"name", "refused-advisor-marker"}});
    EXPECT_FALSE(advisor.ok()) << advisor.value().dump();
    auto rejected = send("torvane:learning-candidate-update",
                         Json{{"projectId", "learning-project"}, {"candidateId", "candidate"}, {"status", "rejected"}});
    EXPECT_FALSE(rejected.ok()) << rejected.value().dump();
  }
  // Space again: a later change is written, without the refused ones.
  ASSERT_TRUE(send("db:save-settings", Json{{"image_aspect_ratio", "kept-after"}}).ok());
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
  const std::string text = stored_text(state->store_path);
  EXPECT_NE(text.find("kept-before"), std::string::npos);
  EXPECT_NE(text.find("kept-after"), std::string::npos);
  EXPECT_NE(text.find("kept-memory-before"), std::string::npos);
  EXPECT_EQ(text.find("rejected"), std::string::npos);
  for (const char* refused :
       {"refused-setting-marker", "refused-memory-marker", "refused-update-marker", "refused-advisor-marker"})
    EXPECT_EQ(text.find(refused), std::string::npos) << refused;
  // Nor does the running program hold them.
  Json settings = send("db:get-settings", Json::object()).value();
  EXPECT_EQ(settings.dump().find("refused-setting-marker"), std::string::npos) << settings.dump();
  EXPECT_EQ(send("advisors:list", Json::object()).value().dump().find("refused-advisor-marker"), std::string::npos);
  EXPECT_EQ(learning_project(*state), project_before);
  const std::string memories = send("memory:list", Json::object()).value().dump();
  EXPECT_EQ(memories.find("refused-memory-marker"), std::string::npos);
  EXPECT_EQ(memories.find("refused-update-marker"), std::string::npos);
  EXPECT_NE(memories.find("kept-memory-before"), std::string::npos);
}

// A memory change (an add, an update, an archive, a delete, a maintenance
// pass's actions, a content project's learning candidate accepted) whose files are cut short as they are written (the disk
// filling up mid-file: here the limit falls inside the catalog's last bytes,
// or lets the catalog's new element in but not the history's, or no file
// grows at all), or whose files are written but not the store, answers
// failed and leaves the memory files as they were, its appends cut back,
// though its take-back cannot be written either; the store takes it back
// too: once space returns, neither the running program, nor a switch into
// the space (which reads the space's memories from its folder), nor the next
// start holds any of it. On a real disk with a few KiB left (the rows with
// `disk_room`, run on a small tmpfs by the test after this one) the change's
// files may be written whole and its take-back not: they may hold it until
// the space is left, and neither a new space and back, nor a restart, a
// switch away and back, reads it again.
TEST(FullDisk, AMemoryChangeAnsweredFailedLeavesTheSpaceFilesAsTheyWere) {
  // The store's journal is folded only when the test waits for the writer.
  testing::ScopedVariables held_journal;
  held_journal.set("ZARVO_STORE_FOLD_DELAY_MS", "600000");
  testing::TempEnv env;
  // The model a maintenance pass asks.
  testing::FakeProvider provider;
  auto state =
      testing::make_test_app_state(env,
                                   Json{{"api_endpoint", provider.base_url()}, {"model_name", "m"}, {"api_key", "k"}});
  store_writer_timing_from_environment(*state->store_writer);
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  auto kept = send("memory:add", Json{{"content", "kept-memory-before"}});
  ASSERT_TRUE(kept.ok()) << kept.error();
  const std::string kept_id = (*kept)["id"];
  // A history longer than the catalog: the memory was edited a few times.
  for (int i = 0; i < 24; ++i)
    ASSERT_TRUE(
        send("memory:update", Json{{"id", kept_id}, {"content", "kept-memory-before " + std::to_string(i)}}).ok());
  auto second = send("memory:add", Json{{"content", "kept-second-memory"}});
  ASSERT_TRUE(second.ok()) << second.error();
  const std::string second_id = (*second)["id"];
  // Accepting it makes a memory of its statement; the candidate itself is
  // the project's, so its text stays in the store.
  const std::string candidate_statement = "accepted-candidate-statement";
  add_learning_project(*state, candidate_statement);
  const Json project_before = learning_project(*state);
  auto folder = memory_dir(*state);
  ASSERT_TRUE(folder.ok()) << folder.error();
  const fs::path catalog = *folder / "catalog.json";
  const fs::path history = *folder / "history.json";
  const std::string active = (*send("spaces:list", Json::object()))["activeSpaceId"];
  // Every pass the model answers makes a memory, archives one and removes
  // the other.
  const Json pass =
      Json{{"summary", "refused-pass-marker"},
           {"actions",
            Json::array(
                {Json{{"type", "create"}, {"content", "refused-pass-memory-marker"}},
                 Json{{"type", "archive"}, {"targetMemoryId", kept_id}, {"reason", "refused-pass-archive-marker"}},
                 Json{{"type", "delete"}, {"targetMemoryId", second_id}, {"reason", "refused-pass-delete-marker"}}})}};
  provider.script({testing::FakeReply::json(testing::openai_json_answer(pass.dump()))});

  struct Limit {
    const char* name;
    std::function<rlim_t(uintmax_t catalog, uintmax_t history)> bytes;
    // A large setting saved first, so the store's journal ends past the limit.
    bool journal_past_limit = false;
    // Given, the disk itself has this many bytes left besides.
    std::optional<uint64_t> disk_room;
  };
  const auto room_for_the_files = [](uintmax_t c, uintmax_t h) { return static_cast<rlim_t>(std::max(c, h) + 8192); };
  const std::vector<Limit> limits = {
      {"room for the memory files, not for the store's journal", room_for_the_files, true},
      {"inside the catalog's end", [](uintmax_t c, uintmax_t) { return static_cast<rlim_t>(c - 1); }},
      {"past the catalog, short of the history",
       [](uintmax_t c, uintmax_t h) {
         EXPECT_LT(c + 4096, h);
         return static_cast<rlim_t>(c + 2048);
       }},
      {"no file grows", [](uintmax_t, uintmax_t) { return static_cast<rlim_t>(0); }},
      {"not for the store's journal, 4 KiB left on the disk", room_for_the_files, true, 4u << 10},
      {"not for the store's journal, 16 KiB left on the disk", room_for_the_files, true, 16u << 10},
      {"not for the store's journal, 64 KiB left on the disk", room_for_the_files, true, 64u << 10},
  };
  struct Change {
    const char* channel;
    Json payload;
  };
  const std::vector<Change> changes = {
      {"memory:add", Json{{"content", "refused-memory-marker"}}},
      {"memory:update", Json{{"id", kept_id}, {"content", "refused-update-marker"}}},
      {"memory:archive", Json{{"id", kept_id}, {"reason", "refused-archive-marker"}}},
      {"memory:delete", Json(second_id)},
      {"memory:maintenance-run", Json::object()},
      {"torvane:learning-candidate-update",
       Json{{"projectId", "learning-project"}, {"candidateId", "candidate"}, {"status", "accepted"}}},
  };
  // What a refused change would leave: its texts, or the reason a delete
  // archives with.
  const std::vector<std::string> refused_traces = {"refused-", "manual-delete"};
  // What an accepted candidate leaves in the memories (the project keeps its
  // statement), or the candidate as it is once accepted.
  const std::vector<std::string> memory_traces = {candidate_statement, "accepted"};
  // Both kept memories listed as they were, none archived, and no trace of
  // a refused change in the store's lists or (unless `files` is false) the
  // space's files.
  auto expect_as_kept = [&](const std::string& when, bool files_too = true) {
    const std::string listed = send("memory:list", Json::object()).value().dump();
    EXPECT_NE(listed.find("kept-memory-before 23"), std::string::npos) << when << ": " << listed;
    EXPECT_NE(listed.find("kept-second-memory"), std::string::npos) << when;
    EXPECT_EQ(send("memory:archived", Json::object()).value(), Json::array()) << when;
    const std::string entries = send("memory:history", Json::object()).value().dump() +
                                send("memory:maintenance-status", Json::object()).value().dump();
    const std::string files = files_too ? testing::read_file(catalog) + testing::read_file(history) : "";
    for (const auto* traces : {&refused_traces, &memory_traces}) {
      for (const std::string& trace : *traces) {
        EXPECT_EQ(listed.find(trace), std::string::npos) << when << ": " << trace;
        EXPECT_EQ(entries.find(trace), std::string::npos) << when << ": " << trace;
        EXPECT_EQ(files.find(trace), std::string::npos) << when << ": " << trace;
      }
    }
    // The candidate is pending still, and its project as it was.
    EXPECT_EQ(learning_project(*state), project_before) << when;
  };
  // A space to switch away to, made while there is room.
  std::string other_space;
  if (testing::on_small_disk()) {
    auto made = send("spaces:create", Json{{"name", "另一个空间"}});
    ASSERT_TRUE(made.ok()) << made.error();
    other_space = (*made)["space"]["id"];
    ASSERT_TRUE(send("spaces:switch", Json(active)).ok());
  }
  // The program itself started on the same home once the state has ended
  // (its store file holds the active space's memories): it switches away and
  // back, and lists none of a refused change. Then the state is made again
  // from the store file.
  auto restart_switching_away_and_back = [&](const std::string& when) {
    stop_scheduler_loops(*state);
    // The writer has ended: every change is on the disk, or its last pass
    // failed (the refused change's take-back, when its pass ran before the
    // room returned, is not tried again), and the store file holds what it
    // held before the refused change. The start below reads it.
    const bool written = wait_for_store_writer(*state, std::chrono::seconds(60));
    ASSERT_TRUE(written || (!state->saver_running->load() &&
                            state->store_writer->failed_generation.load() >= state->save_generation->load()))
        << when;
    state.reset();
    ASSERT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(60)));
    {
      testing::HeadlessSession program(ZARVO_PROGRAM);
      EXPECT_EQ(testing::reply_value(program.invoke(1, "spaces:switch", Json(other_space)))["activeSpaceId"],
                other_space)
          << when;
      EXPECT_EQ(testing::reply_value(program.invoke(2, "spaces:switch", Json(active)))["activeSpaceId"], active)
          << when;
      const std::string listed = testing::reply_value(program.invoke(3, "memory:list", Json::object())).dump() +
                                 testing::reply_value(program.invoke(4, "memory:archived", Json::object())).dump();
      EXPECT_NE(listed.find("kept-memory-before 23"), std::string::npos) << when << ": " << listed;
      for (const auto* traces : {&refused_traces, &memory_traces})
        for (const std::string& trace : *traces)
          EXPECT_EQ(listed.find(trace), std::string::npos) << when << ": " << trace;
      EXPECT_EQ(program.finish(), 0) << when;
    }
    PreparedStartup again = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
    state = make_app_state(again.store_path, std::move(again.store), again.workspace_root);
    store_writer_timing_from_environment(*state->store_writer);
  };
  // The passes run under a file size limit alone, and how many asked the
  // model: where a disk fills first (and so whether a pass gets as far as
  // its request) depends on what else is written meanwhile.
  size_t passes_limited = 0;
  size_t passes_limited_asked = 0;
  size_t paddings = 0;
  for (const Limit& limit : limits) {
    // Only on a disk that can be filled (the next test).
    if (limit.disk_room && !testing::on_small_disk()) continue;
    for (size_t index = 0; index < changes.size(); ++index) {
      const Change& change = changes[index];
      const std::string when = std::string(change.channel) + ", " + limit.name;
      // A change written first, as a person's edits follow one another: the
      // files are then as this program last wrote them, and the change
      // appends to them in place (a whole rewrite, as its take-back is,
      // needs more room).
      if (limit.disk_room) {
        ASSERT_TRUE(send("memory:update", Json{{"id", second_id}, {"content", "kept-second-memory"}}).ok()) << when;
      }
      const std::string catalog_before = testing::read_file(catalog);
      const std::string history_before = testing::read_file(history);
      const rlim_t bytes = limit.bytes(catalog_before.size(), history_before.size());
      const Json maintenance_before = send("memory:maintenance-status", Json::object()).value();
      if (limit.journal_past_limit) {
        // Twice, in other letters each time: the journal holds only what
        // changed, and the first save after a start writes the store file
        // whole and begins the journal again.
        for (int twice = 0; twice < 2; ++twice) {
          const char letter = static_cast<char>('a' + paddings++ % 26);
          ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
            store_settings(store)["kept-padding"] = std::string(bytes, letter) + change.channel;
            return true;
          }));
          ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(60)).ok());
        }
        ASSERT_GT(fs::file_size(store_journal_path(state->store_path)), bytes) << when;
      }
      {
        std::optional<testing::DiskRoomLeft> nearly_full;
        if (limit.disk_room) nearly_full.emplace(env.root(), *limit.disk_room);
        testing::NoFileGrows full(bytes);
        const size_t asked_before = provider.request_count();
        auto refused = send(change.channel, change.payload);
        EXPECT_FALSE(refused.ok()) << when << ": " << refused.value().dump();
        if (!limit.disk_room && std::string_view(change.channel) == "memory:maintenance-run") {
          ++passes_limited;
          if (provider.request_count() > asked_before) ++passes_limited_asked;
        }
        // Cut back where it was written: nothing of it stays in either file.
        if (!limit.disk_room) {
          EXPECT_EQ(testing::read_file(catalog), catalog_before) << when;
          EXPECT_EQ(testing::read_file(history), history_before) << when;
        }
      }
      expect_as_kept(when + ", once space returns", !limit.disk_room);
      // Nor is it counted as a change the next maintenance pass is due for.
      EXPECT_EQ(send("memory:maintenance-status", Json::object()).value(), maintenance_before) << when;
      if (limit.disk_room && index % 2 == 0) {
        // A new space made, and back: the space's files are read again.
        auto made = send("spaces:create", Json{{"name", "新空间 " + when}});
        ASSERT_TRUE(made.ok()) << when << ": " << made.error();
        auto back = send("spaces:switch", Json(active));
        ASSERT_TRUE(back.ok()) << when << ": " << back.error();
        expect_as_kept(when + ", after a new space and back");
      } else if (limit.disk_room) {
        restart_switching_away_and_back(when + ", after a restart, a switch away and back");
        if (HasFatalFailure()) return;
        expect_as_kept(when + ", after a restart, a switch away and back");
      }
      auto switched = send("spaces:switch", Json(active));
      ASSERT_TRUE(switched.ok()) << when << ": " << switched.error();
      expect_as_kept(when + ", after a switch");
    }
  }
  // Those passes asked the model and made their changes before they were
  // taken back: all but the one where no file grows, whose model call
  // cannot write what it writes before the request. On a nearly full disk a
  // pass may end before its request or after its changes: either way none
  // of it stays (above).
  EXPECT_EQ(passes_limited, 4u);
  EXPECT_GE(passes_limited_asked, passes_limited - 1);

  stop_scheduler_loops(*state);
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
  state.reset();
  ASSERT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(60)));
  PreparedStartup again = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
  const auto& memories = store_list<UserMemoryRecord>(std::as_const(*again.store));
  const std::string started = json_compact_text(record_to_value(*again.store));
  EXPECT_EQ(memories.size(), 2u) << started.substr(0, 400);
  for (const UserMemoryRecord& memory : memories) {
    EXPECT_EQ(memory.status, "active") << memory.id;
    for (const std::string& trace : memory_traces)
      EXPECT_EQ(json_compact_text(record_to_value(memory)).find(trace), std::string::npos) << trace;
  }
  for (const TorvaneProjectRecord& project : store_torvane_state(std::as_const(*again.store)).projects)
    EXPECT_EQ(record_to_value(project), project_before);
  EXPECT_NE(started.find("kept-memory-before 23"), std::string::npos);
  EXPECT_NE(started.find("kept-second-memory"), std::string::npos);
  for (const std::string& trace : refused_traces) EXPECT_EQ(started.find(trace), std::string::npos) << trace;
}

// Memory files marked as holding a change taken back (by a take-back that
// could not be written, in this program or an earlier one) are written from
// the store's lists before the space is left, whichever way: a switch, a new
// space, another workspace folder. While no file can grow, each of them
// refuses with the reason and the mark stays; once there is room, each goes
// ahead, and the space's memories are the store's when it is read again.
TEST(FullDisk, MemoryFilesMarkedBehindAreWrittenBeforeTheSpaceIsLeft) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  ASSERT_TRUE(send("memory:add", Json{{"content", "kept-memory"}}).ok());
  const std::string active = (*send("spaces:list", Json::object()))["activeSpaceId"];
  auto made = send("spaces:create", Json{{"name", "另一个空间"}});
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string other = (*made)["space"]["id"];
  ASSERT_TRUE(send("spaces:switch", Json(active)).ok());
  auto folder = memory_dir(*state);
  ASSERT_TRUE(folder.ok()) << folder.error();
  const std::vector<UserMemoryRecord> kept = store_list<UserMemoryRecord>(testing::store_snapshot(*state));
  ASSERT_EQ(kept.size(), 1u);

  struct Leave {
    const char* name;
    std::function<Result<Json>()> away;
    std::function<Result<Json>()> back;
    const char* refusal;
  };
  const std::string chosen = (env.root() / "chosen-workspace").string();
  const std::string home_base = (env.home() / ".zarvo").string();
  const std::vector<Leave> leaves = {
      {"a switch", [&] { return send("spaces:switch", Json(other)); },
       [&] { return send("spaces:switch", Json(active)); }, "当前空间的记忆未能写入空间目录，未切换空间："},
      {"a new space",
       [&] {
         return send("spaces:create", Json{{"name", "新空间"}});
       },
       [&] { return send("spaces:switch", Json(active)); }, "当前空间的记忆未能写入空间目录，未新建空间："},
      {"another workspace folder",
       [&] {
         return send("db:save-settings", Json{{"workspace_dir", chosen}});
       },
       [&] {
         return send("db:save-settings", Json{{"workspace_dir", home_base}});
       },
       "当前空间的记忆未能写入空间目录，未更换工作区："},
  };
  for (const Leave& leave : leaves) {
    // The files as a change taken back left them, and marked so.
    UserMemoryRecord refused = kept.front();
    refused.id = "memory-refused";
    refused.content = "refused-memory-marker";
    ASSERT_TRUE(write_memory_files_in(*folder, {kept.front(), refused}, {}).ok());
    ASSERT_TRUE(mark_memory_files_behind(*folder).ok());
    {
      testing::NoFileGrows full;
      auto refused_leave = leave.away();
      ASSERT_FALSE(refused_leave.ok()) << leave.name << ": " << refused_leave.value().dump();
      EXPECT_EQ(refused_leave.error().rfind(leave.refusal, 0), 0u) << leave.name << ": " << refused_leave.error();
    }
    EXPECT_TRUE(memory_files_marked_behind(*folder)) << leave.name;
    EXPECT_EQ((*send("spaces:list", Json::object()))["activeSpaceId"], active) << leave.name;
    auto away = leave.away();
    ASSERT_TRUE(away.ok()) << leave.name << ": " << away.error();
    EXPECT_FALSE(memory_files_marked_behind(*folder)) << leave.name;
    EXPECT_EQ(testing::read_file(*folder / "catalog.json").find("refused-memory-marker"), std::string::npos)
        << leave.name;
    auto back = leave.back();
    ASSERT_TRUE(back.ok()) << leave.name << ": " << back.error();
    const std::string listed = send("memory:list", Json::object()).value().dump();
    EXPECT_NE(listed.find("kept-memory"), std::string::npos) << leave.name << ": " << listed;
    EXPECT_EQ(listed.find("refused-memory-marker"), std::string::npos) << leave.name << ": " << listed;
  }
}

// A switch answered failed (the store holding it could not be written: no
// file grows, or the disk has a few KiB left) leaves the program where it
// was: the active space, its memories in the store, the workspace root; the
// space switched to keeps its files; and once there is room, the store on
// the disk and the next start are in the space left too. A switch with room
// goes ahead.
TEST(FullDisk, ASwitchAnsweredFailedLeavesTheProgramInTheSpaceItLeft) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  ASSERT_TRUE(send("memory:add", Json{{"content", "memory-of-the-space-left"}}).ok());
  const std::string active = (*send("spaces:list", Json::object()))["activeSpaceId"];
  auto made = send("spaces:create", Json{{"name", "另一个空间"}});
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string other = (*made)["space"]["id"];
  ASSERT_TRUE(send("memory:add", Json{{"content", "memory-of-the-other-space"}}).ok());
  auto other_folder = memory_dir(*state);
  ASSERT_TRUE(other_folder.ok()) << other_folder.error();
  ASSERT_TRUE(send("spaces:switch", Json(active)).ok());
  auto root_left = workspace_root(*state);
  ASSERT_TRUE(root_left.ok()) << root_left.error();
  const std::string other_catalog = testing::read_file(*other_folder / "catalog.json");

  // The program, its store's memories and its workspace root in the space left.
  auto expect_in_space_left = [&](const std::string& when) {
    EXPECT_EQ((*send("spaces:list", Json::object()))["activeSpaceId"], active) << when;
    const std::string listed = send("memory:list", Json::object()).value().dump();
    EXPECT_NE(listed.find("memory-of-the-space-left"), std::string::npos) << when << ": " << listed;
    EXPECT_EQ(listed.find("memory-of-the-other-space"), std::string::npos) << when << ": " << listed;
    auto root = workspace_root(*state);
    ASSERT_TRUE(root.ok()) << when << ": " << root.error();
    EXPECT_EQ(*root, *root_left) << when;
    EXPECT_EQ(testing::read_file(*other_folder / "catalog.json"), other_catalog) << when;
  };
  struct Full {
    const char* name;
    // Given, the disk has this many bytes left; otherwise no file grows.
    std::optional<uint64_t> disk_room;
  };
  const std::vector<Full> fulls = {{"no file grows", std::nullopt},
                                   {"4 KiB left on the disk", 4u << 10},
                                   {"16 KiB left on the disk", 16u << 10},
                                   {"64 KiB left on the disk", 64u << 10}};
  for (const Full& full : fulls) {
    if (full.disk_room && !testing::on_small_disk()) continue;
    ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
    bool went_ahead = false;
    {
      std::optional<testing::DiskRoomLeft> nearly_full;
      std::optional<testing::NoFileGrows> no_growth;
      if (full.disk_room) nearly_full.emplace(env.root(), *full.disk_room);
      else no_growth.emplace();
      auto refused = send("spaces:switch", Json(other));
      if (refused.ok()) {
        // The switch got onto the disk with what room was left: it is
        // answered so and holds.
        went_ahead = true;
        EXPECT_EQ((*refused)["activeSpaceId"], other) << full.name << ": " << refused->dump();
        EXPECT_EQ((*send("spaces:list", Json::object()))["activeSpaceId"], other) << full.name;
      } else {
        expect_in_space_left(std::string(full.name) + ", while full");
      }
    }
    if (went_ahead) {
      ASSERT_TRUE(send("spaces:switch", Json(active)).ok()) << full.name;
      continue;
    }
    expect_in_space_left(std::string(full.name) + ", once room returns");
  }
  // Once there is room the store on the disk is in the space left, and the
  // next start with it.
  ASSERT_TRUE(send("db:save-settings", Json{{"image_aspect_ratio", "kept-after"}}).ok());
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
  {
    stop_scheduler_loops(*state);
    ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
    state.reset();
    ASSERT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(60)));
    PreparedStartup again = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
    EXPECT_EQ(store_active_space_id(*again.store), active);
    const std::string started = json_compact_text(record_to_value(*again.store));
    EXPECT_NE(started.find("memory-of-the-space-left"), std::string::npos);
    EXPECT_EQ(started.find("memory-of-the-other-space"), std::string::npos);
    state = make_app_state(again.store_path, std::move(again.store), again.workspace_root);
  }
  // With room the switch goes ahead.
  auto switched = send("spaces:switch", Json(other));
  ASSERT_TRUE(switched.ok()) << switched.error();
  EXPECT_EQ((*switched)["activeSpaceId"], other);
  const std::string listed = send("memory:list", Json::object()).value().dump();
  EXPECT_NE(listed.find("memory-of-the-other-space"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("memory-of-the-space-left"), std::string::npos) << listed;
}

// The test before on a disk of its own that fills up: a 64 MiB tmpfs.
TEST(FullDisk, ASwitchAnsweredFailedLeavesTheProgramInTheSpaceItLeftOnASmallDisk) {
  testing::expect_passes_on_small_disk("FullDisk.ASwitchAnsweredFailedLeavesTheProgramInTheSpaceItLeft", 64u << 20);
}

// Another workspace folder set while the store cannot be written (room for
// the settings' own files, not for the store's journal) is answered failed
// and leaves the program in the folder it was in: the setting, the
// workspace root and the memories in the store; once there is room, the
// next start is there too.
TEST(FullDisk, AnotherWorkspaceFolderAnsweredFailedLeavesTheProgramInTheFolderItLeft) {
  testing::ScopedVariables held_journal;
  held_journal.set("ZARVO_STORE_FOLD_DELAY_MS", "600000");
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  store_writer_timing_from_environment(*state->store_writer);
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  ASSERT_TRUE(send("memory:add", Json{{"content", "memory-of-the-folder-left"}}).ok());
  // The active space's root as the settings name it.
  auto root_left = active_space_workspace_root(read_app_settings(*state).value(), "default");
  ASSERT_TRUE(root_left.ok()) << root_left.error();
  const fs::path chosen = env.root() / "chosen-workspace";
  const uintmax_t bytes = 64u << 10;
  for (char letter : {'a', 'b'}) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_settings(store)["kept-padding"] = std::string(bytes, letter);
      return true;
    }));
    ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(60)).ok());
  }
  ASSERT_GT(fs::file_size(store_journal_path(state->store_path)), bytes);
  auto expect_in_folder_left = [&](const std::string& when) {
    auto root = workspace_root(*state);
    ASSERT_TRUE(root.ok()) << when << ": " << root.error();
    EXPECT_EQ(*root, *root_left) << when;
    const Json settings = send("db:get-settings", Json::object()).value();
    EXPECT_EQ(settings.dump().find("chosen-workspace"), std::string::npos) << when;
    const std::string listed = send("memory:list", Json::object()).value().dump();
    EXPECT_NE(listed.find("memory-of-the-folder-left"), std::string::npos) << when << ": " << listed;
  };
  {
    testing::NoFileGrows nearly_full(static_cast<rlim_t>(bytes));
    auto refused = send("db:save-settings", Json{{"workspace_dir", chosen.string()}});
    ASSERT_FALSE(refused.ok()) << refused.value().dump();
    expect_in_folder_left("while full");
  }
  expect_in_folder_left("once room returns");
  ASSERT_TRUE(send("db:save-settings", Json{{"image_aspect_ratio", "kept-after"}}).ok());
  stop_scheduler_loops(*state);
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
  state.reset();
  ASSERT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(60)));
  PreparedStartup again = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
  const std::string started = json_compact_text(record_to_value(*again.store));
  EXPECT_NE(started.find("kept-after"), std::string::npos);
  EXPECT_EQ(started.find("chosen-workspace"), std::string::npos);
  EXPECT_NE(started.find("memory-of-the-folder-left"), std::string::npos);
}

// Room for the memory files of `folder`, not for the store's journal: a
// large setting saved twice (the first save after a start writes the store
// file whole), so the journal ends past the bytes answered.
uintmax_t journal_past_the_memory_files(AppState& state, const fs::path& folder) {
  const uintmax_t bytes =
      std::max(fs::file_size(folder / "catalog.json"), fs::file_size(folder / "history.json")) + 8192;
  for (char letter : {'a', 'b'}) {
    EXPECT_TRUE(edit_store(state, [&](AppStore& store) {
      store_settings(store)["kept-padding"] = std::string(bytes, letter);
      return true;
    }));
    EXPECT_TRUE(wait_for_store_saved(state, std::chrono::seconds(60)).ok());
  }
  EXPECT_GT(fs::file_size(store_journal_path(state.store_path)), bytes);
  return bytes;
}

// Waits until a change's save has failed (the writer's failed generation
// past `failed_before`) and its index rows wait for the write turn held on
// `index`: its take-back waits behind them.
void wait_for_a_failed_save_held_on(AppState& state, uint64_t failed_before, const fs::path& index) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((state.store_writer->failed_generation.load() == failed_before || database_file_writers_waiting(index) == 0) &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(state.store_writer->failed_generation.load(), failed_before);
  ASSERT_EQ(database_file_writers_waiting(index), 1);
}

// A memory change answered failed whose take-back comes after a switch to
// another space (the change's thread held between its failed save and its
// take-back, here on the memory index's write turn, while the switch runs):
// the space left keeps no trace of it, in its files or when it is entered
// again.
TEST(FullDisk, AMemoryTakeBackAfterASwitchAwayLeavesNoChangeInTheSpaceLeft) {
  // The store's journal is folded only when the test waits for the writer.
  testing::ScopedVariables held_journal;
  held_journal.set("ZARVO_STORE_FOLD_DELAY_MS", "600000");
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  store_writer_timing_from_environment(*state->store_writer);
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  auto kept = send("memory:add", Json{{"content", "kept-memory"}});
  ASSERT_TRUE(kept.ok()) << kept.error();
  const std::string kept_id = (*kept)["id"];
  const std::string active = (*send("spaces:list", Json::object()))["activeSpaceId"];
  auto made = send("spaces:create", Json{{"name", "另一个空间"}});
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string other = (*made)["space"]["id"];
  ASSERT_TRUE(send("spaces:switch", Json(active)).ok());
  auto folder = memory_dir(*state);
  ASSERT_TRUE(folder.ok()) << folder.error();
  const fs::path catalog = *folder / "catalog.json";
  const fs::path history = *folder / "history.json";
  const fs::path index = *folder / "index.sqlite";
  ASSERT_TRUE(fs::exists(index));
  const uintmax_t bytes = journal_past_the_memory_files(*state, *folder);
  const uint64_t failed_before = state->store_writer->failed_generation.load();

  auto held_index = open_database_file(index);
  ASSERT_TRUE(held_index.ok()) << held_index.error();
  ASSERT_TRUE(held_index->exec("BEGIN IMMEDIATE").ok());
  std::optional<Result<Json>> refused;
  std::thread change;
  {
    testing::NoFileGrows nearly_full(static_cast<rlim_t>(bytes));
    change = std::thread([&] {
      refused.emplace(send("memory:update", Json{{"id", kept_id}, {"content", "refused-update-marker"}}));
    });
    wait_for_a_failed_save_held_on(*state, failed_before, index);
  }
  // Room again: the switch away goes on while the take-back waits (or,
  // held off until it is written, once it is).
  std::optional<Result<Json>> away;
  std::thread switching([&] { away.emplace(send("spaces:switch", Json(other))); });
  // The switch is done, or waits for the change, before the change goes on.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!away && (*send("spaces:list", Json::object()))["activeSpaceId"] == active &&
         space_leavings_waiting(*state) == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(held_index->exec("ROLLBACK").ok());
  change.join();
  switching.join();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok()) << refused->value().dump();
  ASSERT_TRUE(away);
  ASSERT_TRUE(away->ok()) << away->error();
  EXPECT_EQ((*send("spaces:list", Json::object()))["activeSpaceId"], other);
  // The space left holds none of it, and entered again, neither does the
  // program.
  EXPECT_EQ(testing::read_file(catalog).find("refused-update-marker"), std::string::npos);
  EXPECT_EQ(testing::read_file(history).find("refused-update-marker"), std::string::npos);
  ASSERT_TRUE(send("spaces:switch", Json(active)).ok());
  const std::string listed =
      send("memory:list", Json::object()).value().dump() + send("memory:history", Json::object()).value().dump();
  EXPECT_NE(listed.find("kept-memory"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("refused-update-marker"), std::string::npos) << listed;
}

// A memory add answered failed whose take-back comes once the disk is full
// (its thread held on the memory index's write turn between its failed
// save and its take-back, while the disk fills): the maintenance status it
// counted is taken back with no room to write, so the refused add is not
// counted for the next pass. Only on a disk of its own (the next test).
TEST(FullDisk, AMemoryAddTakenBackOnAFullDiskIsNotCountedForMaintenance) {
  if (!testing::on_small_disk()) GTEST_SKIP() << "fills the disk: run on a small one";
  testing::ScopedVariables held_journal;
  held_journal.set("ZARVO_STORE_FOLD_DELAY_MS", "600000");
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  store_writer_timing_from_environment(*state->store_writer);
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  ASSERT_TRUE(send("memory:add", Json{{"content", "kept-memory"}}).ok());
  const Json status_before = send("memory:maintenance-status", Json::object()).value();
  ASSERT_EQ(status_before["pendingMutations"], 1);
  auto folder = memory_dir(*state);
  ASSERT_TRUE(folder.ok()) << folder.error();
  const fs::path index = *folder / "index.sqlite";
  const uintmax_t bytes = journal_past_the_memory_files(*state, *folder);
  const uint64_t failed_before = state->store_writer->failed_generation.load();

  auto held_index = open_database_file(index);
  ASSERT_TRUE(held_index.ok()) << held_index.error();
  ASSERT_TRUE(held_index->exec("BEGIN IMMEDIATE").ok());
  std::optional<Result<Json>> refused;
  std::thread change;
  {
    testing::NoFileGrows nearly_full(static_cast<rlim_t>(bytes));
    change = std::thread([&] { refused.emplace(send("memory:add", Json{{"content", "refused-memory-marker"}})); });
    // Its status is written by then.
    wait_for_a_failed_save_held_on(*state, failed_before, index);
    EXPECT_EQ(send("memory:maintenance-status", Json::object()).value()["pendingMutations"], 2);
  }
  {
    testing::DiskRoomLeft full(env.root(), 0);
    ASSERT_TRUE(held_index->exec("ROLLBACK").ok());
    change.join();
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok()) << refused->value().dump();
    EXPECT_EQ(send("memory:maintenance-status", Json::object()).value(), status_before);
  }
  // Nor once there is room again, nor is the add listed.
  EXPECT_EQ(send("memory:maintenance-status", Json::object()).value(), status_before);
  const std::string listed = send("memory:list", Json::object()).value().dump();
  EXPECT_NE(listed.find("kept-memory"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("refused-memory-marker"), std::string::npos) << listed;
}

TEST(FullDisk, AMemoryAddTakenBackOnAFullDiskIsNotCountedForMaintenanceOnASmallDisk) {
  testing::expect_passes_on_small_disk("FullDisk.AMemoryAddTakenBackOnAFullDiskIsNotCountedForMaintenance", 64u << 20);
}

// Every regular file under `root` whose bytes hold `text`.
std::vector<std::string> files_holding(const fs::path& root, const std::string& text) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && testing::read_file(it->path()).find(text) != std::string::npos)
      found.push_back(it->path().string());
  }
  return found;
}

// The largest regular file under `root`.
uintmax_t largest_file_under(const fs::path& root) {
  uintmax_t largest = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) largest = std::max(largest, it->file_size(ec));
  return largest;
}

// The test before on a disk of its own that fills up: a 64 MiB tmpfs.
TEST(FullDisk, AMemoryChangeAnsweredFailedLeavesTheSpaceFilesAsTheyWereOnASmallDisk) {
  testing::expect_passes_on_small_disk("FullDisk.AMemoryChangeAnsweredFailedLeavesTheSpaceFilesAsTheyWere", 64u << 20);
}

// A SKU whose save is answered failed at its commit (the disk nearly full:
// the index files it writes first still fit, the database's log does not)
// leaves no trace in the product's context folder or the brand AI index,
// which the agent reads first.
TEST(FullDisk, ASkuAnsweredFailedAtItsCommitLeavesNoTraceInTheAiIndex) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  auto product = send("brand-workspace:product:upsert", Json{{"name", "kept-product"}});
  ASSERT_TRUE(product.ok()) << product.error();
  const std::string product_id = (*product)["product"]["product"]["id"];
  ASSERT_TRUE(send("brand-workspace:sku:upsert", Json{{"productId", product_id}, {"name", "kept-sku"}}).ok());
  auto commerce = commerce_assets_dir(*state);
  ASSERT_TRUE(commerce.ok()) << commerce.error();
  const fs::path products = *commerce / "products";
  const fs::path index = *commerce / "ai-index";
  ASSERT_FALSE(files_holding(products, "kept-sku").empty());
  // Room for the index files with one SKU more, not for the commit's pages.
  const uintmax_t room = std::max(largest_file_under(products), largest_file_under(index)) + 2048;
  {
    testing::NoFileGrows nearly_full(static_cast<rlim_t>(room));
    auto refused = send("brand-workspace:sku:upsert", Json{{"productId", product_id}, {"name", "refused-sku-marker"}});
    EXPECT_FALSE(refused.ok()) << refused.value().dump();
  }
  EXPECT_EQ(files_holding(products, "refused-sku-marker"), std::vector<std::string>{});
  EXPECT_EQ(files_holding(index, "refused-sku-marker"), std::vector<std::string>{});
  // The kept SKU is still shown there, and listed.
  EXPECT_FALSE(files_holding(products, "kept-sku").empty());
  auto listed = send("brand-workspace:get", Json::object());
  ASSERT_TRUE(listed.ok()) << listed.error();
  const std::string text = json_compact_text(*listed);
  EXPECT_EQ(text.find("refused-sku-marker"), std::string::npos);
  EXPECT_NE(text.find("kept-sku"), std::string::npos) << text.substr(0, 400);
}

TEST(FullDisk, RecordsTheChannelsMakeAnsweredAsFailedAreTakenBack) {
  testing::TempEnv env;
  testing::LoopbackOnlyRequests loopback;
  Json settings = Json::object();
  settings[settings_key::kOfficialBaseUrl] = testing::kLoopbackOfficialBaseUrl;
  auto state = testing::make_test_app_state(env, settings);
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  // What the refused calls build on, made while there is space: each one's id.
  auto made = [&](std::string_view channel, const Json& payload) {
    auto answer = send(channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << answer.error();
    return answer.ok() ? (*answer).value("id", "") : std::string();
  };
  const std::string team_id = made("collab:sessions:create", Json{{"title", "kept-team"}});
  const std::string member_id = made("team-runtime:add-member", Json{{"sessionId", team_id}, {"name", "kept-member"}});
  const std::string task_id = made("team-runtime:create-task", Json{{"sessionId", team_id}, {"title", "kept-task"}});
  const std::string archive_id = made("archives:create", Json{{"name", "kept-archive"}});
  const std::string sample_id =
      made("archives:samples:create", Json{{"profileId", archive_id}, {"content", "kept-sample"}});
  const std::string chat_id = made("chat:create-session", "kept-chat");
  add_learning_project(*state, "一条候选");
  for (const std::string* id : {&team_id, &member_id, &task_id, &archive_id, &sample_id, &chat_id})
    ASSERT_FALSE(id->empty());
  auto space = send("spaces:list", Json::object());
  ASSERT_TRUE(space.ok());
  const std::string active_before = (*space)["activeSpaceId"];

  struct Case {
    const char* channel;
    Json payload;
    const char* marker;
  };
  const std::vector<Case> cases = {
      {"team-runtime:send-message", Json{{"sessionId", team_id}, {"body", "refused-message-marker"}},
       "refused-message-marker"},
      {"collab:mailbox:post", Json{{"sessionId", team_id}, {"body", "refused-post-marker"}}, "refused-post-marker"},
      {"team-runtime:add-member", Json{{"sessionId", team_id}, {"name", "refused-member-marker"}},
       "refused-member-marker"},
      {"team-runtime:create-task", Json{{"sessionId", team_id}, {"title", "refused-new-task-marker"}},
       "refused-new-task-marker"},
      {"team-runtime:update-task",
       Json{{"sessionId", team_id}, {"taskId", task_id}, {"title", "refused-task-edit-marker"}},
       "refused-task-edit-marker"},
      {"team-runtime:rename-member",
       Json{{"sessionId", team_id}, {"memberId", member_id}, {"displayName", "refused-member-name-marker"}},
       "refused-member-name-marker"},
      {"team-runtime:submit-report",
       Json{{"sessionId", team_id}, {"memberId", member_id}, {"taskId", task_id}, {"summary", "refused-report-marker"}},
       "refused-report-marker"},
      {"team-runtime:guide-create",
       Json{{"name", "refused-guide-marker"},
            {"userConfirmedTeamPlan", true},
            {"members", Json::array({Json{{"name", "写手"}}})},
            {"tasks", Json::array({Json{{"title", "写一篇"}, {"memberName", "写手"}}})}},
       "refused-guide-marker"},
      {"review:dockets:create", Json{{"sessionId", team_id}, {"title", "refused-docket-marker"}},
       "refused-docket-marker"},
      {"team-runtime:create-session", Json{{"title", "refused-team-marker"}, {"runtimeMode", "team"}},
       "refused-team-marker"},
      {"collab:sessions:create", Json{{"title", "refused-collab-marker"}}, "refused-collab-marker"},
      {"tasks:create", Json{{"userInput", "refused-task-marker"}}, "refused-task-marker"},
      {"torvane:runner-add-scheduled",
       Json{{"name", "refused-scheduled-marker"}, {"prompt", "写早报"}, {"mode", "interval"}, {"intervalMinutes", 30}},
       "refused-scheduled-marker"},
      {"torvane:runner-add-long-cycle",
       Json{{"name", "refused-cycle-marker"}, {"objective", "涨粉"}, {"stepPrompt", "写一篇"}}, "refused-cycle-marker"},
      {"chat:create-session", Json("refused-chat-marker"), "refused-chat-marker"},
      {"chat:create-context-session", Json{{"title", "refused-context-marker"}, {"contextType", "note"}},
       "refused-context-marker"},
      {"session-bridge:create-session", Json{{"title", "refused-bridge-marker"}}, "refused-bridge-marker"},
      {"chat:rename-session", Json{{"sessionId", chat_id}, {"title", "refused-rename-marker"}},
       "refused-rename-marker"},
      {"spaces:create", Json{{"name", "refused-space-marker"}}, "refused-space-marker"},
      {"spaces:rename", Json{{"id", active_before}, {"name", "refused-space-name-marker"}},
       "refused-space-name-marker"},
      {"archives:create", Json{{"name", "refused-archive-marker"}}, "refused-archive-marker"},
      {"archives:update", Json{{"id", archive_id}, {"name", "refused-archive-name-marker"}},
       "refused-archive-name-marker"},
      {"archives:samples:update", Json{{"id", sample_id}, {"content", "refused-sample-edit-marker"}},
       "refused-sample-edit-marker"},
      {"archives:samples:create", Json{{"content", "refused-sample-marker"}}, "refused-sample-marker"},
      {"mcp:add", Json{{"name", "refused-mcp-marker"}, {"command", "/bin/true"}, {"enabled", false}},
       "refused-mcp-marker"},
      {"mcp:save",
       Json{{"server",
             Json{{"id", "refused-saved-mcp-marker"}, {"name", "refused-saved-mcp-marker"}, {"command", "/bin/true"}}}},
       "refused-saved-mcp-marker"},
      {"cli-runtime:create-environment", Json{{"scope", "task_ephemeral"}, {"taskId", "refused-env-marker"}},
       "refused-env-marker"},
      {"torvane:project-section-update",
       Json{{"projectId", "learning-project"}, {"sectionId", "script"}, {"content", "refused-draft-marker"}},
       "refused-draft-marker"},
  };
  {
    testing::NoFileGrows full;
    for (const Case& c : cases) {
      auto answer = send(c.channel, c.payload);
      EXPECT_FALSE(answer.ok()) << c.channel << ": " << answer.value().dump();
    }
  }
  // Space again: a later change is written, without the refused ones.
  ASSERT_TRUE(send("db:save-settings", Json{{"image_aspect_ratio", "kept-after"}}).ok());
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
  EXPECT_NE(stored_text(state->store_path).find("kept-after"), std::string::npos);
  // The running program holds none of them, and stays in the space it was in.
  EXPECT_EQ((*send("spaces:list", Json::object()))["activeSpaceId"], active_before);
  const std::string held = json_compact_text(record_to_value(testing::store_snapshot(*state)));
  for (const char* kept : {"kept-chat", "kept-member", "kept-task", "kept-archive", "kept-sample"})
    EXPECT_NE(held.find(kept), std::string::npos) << kept;
  for (const Case& c : cases) EXPECT_EQ(held.find(c.marker), std::string::npos) << c.channel;

  stop_scheduler_loops(*state);
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
  state.reset();
  ASSERT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(60)));
  // No file holds them, and the next start reads none of them.
  for (const Case& c : cases) EXPECT_EQ(files_holding(env.root(), c.marker), std::vector<std::string>{}) << c.channel;
  PreparedStartup again = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
  const std::string started = json_compact_text(record_to_value(*again.store));
  EXPECT_NE(started.find("kept-after"), std::string::npos);
  for (const Case& c : cases) EXPECT_EQ(started.find(c.marker), std::string::npos) << c.channel;
}

}  // namespace
}  // namespace zarvo
