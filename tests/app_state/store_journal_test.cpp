// The store journal: the stretches a change writes, their replay with a torn
// journal or one beside other bytes, and the writer that journals a waited-for change and
// later folds it into a store file equal to a whole save.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/job_definition_index.h"
#include "app_state/memory_generation.h"
#include "app_state/store_access.h"
#include "app_state/store_journal.h"
#include "app_state/store_list_texts.h"
#include "app_state/store_lists.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "core/atomic_file.h"
#include "helpers/file_hash.h"
#include "support/no_file_grows.h"
#include "support/temp_env.h"
#include "support/whole_save_text.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::read_file;
using testing::whole_save_text;

// A store of some size: many agent runs and settings.
AppStore sizable_store(int runs) {
  AppStore store = testing::initial_local_store();
  for (int i = 0; i < runs; ++i) {
    AgentRunRecord run;
    run.id = "run-" + std::to_string(i);
    run.status = "completed";
    run.input_summary = "运行 " + std::to_string(i);
    store.agent_runs.push_back(run);
  }
  store_settings(store)["theme"] = "dark";
  return store;
}

size_t added_bytes(const std::vector<StoreTextHunk>& hunks) {
  size_t n = 0;
  for (const auto& h : hunks) n += h.added.size();
  return n;
}

TEST(StoreJournal, StretchesTurnTheOldTextIntoTheNewAndCostTheChange) {
  const AppStore base = sizable_store(2000);
  const std::string old_text = serialize_app_store(base);
  struct Case {
    const char* name;
    void (*edit)(AppStore&);
  };
  const Case cases[] = {
      {"one run's status", [](AppStore& s) { s.agent_runs[1000].status = "failed"; }},
      {"a run appended",
       [](AppStore& s) {
         AgentRunRecord run;
         run.id = "run-new";
         run.status = "running";
         s.agent_runs.push_back(run);
       }},
      {"a run removed", [](AppStore& s) { s.agent_runs.erase(s.agent_runs.begin() + 7); }},
      {"two lists far apart",
       [](AppStore& s) {
         s.agent_runs[3].status = "failed";
         store_settings(s)["theme"] = "light";
         s.active_space_id = "another";
       }},
      {"first and last runs",
       [](AppStore& s) {
         s.agent_runs.front().input_summary = "首";
         s.agent_runs.back().input_summary = "尾";
       }},
      {"no change", [](AppStore&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppStore changed = clone_app_store(base);
    c.edit(changed);
    const std::string new_text = serialize_app_store(changed);
    auto hunks = store_text_hunks(old_text, new_text);
    auto applied = apply_store_text_hunks(old_text, hunks);
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(*applied, new_text);
    if (std::string(c.name) != "first and last runs") {
      EXPECT_LT(added_bytes(hunks), 2048u);
    }
    if (std::string(c.name) == "no change") {
      EXPECT_TRUE(hunks.empty());
    }
  }
  // Stretches that do not fit the text are refused.
  const std::string text = "abc";
  EXPECT_FALSE(apply_store_text_hunks(text, {StoreTextHunk{2, 5, "x"}}).has_value());
  EXPECT_FALSE(apply_store_text_hunks(text, {StoreTextHunk{2, 0, "x"}, StoreTextHunk{1, 0, "y"}}).has_value());
}

// Appends the texts one after the other to a journal beside a store file
// holding the first; answers the journal's bytes (its records, without the
// room the writer made after them).
std::string journal_of(const fs::path& store_path, const std::vector<std::string>& texts) {
  fs::create_directories(store_path.parent_path());
  {
    std::FILE* f = std::fopen(store_path.c_str(), "wb");
    std::fwrite(texts[0].data(), 1, texts[0].size(), f);
    std::fclose(f);
  }
  StoreJournal journal;
  journal.text = std::make_shared<const std::string>(texts[0]);
  journal.file = *store_file_identity(store_path);
  for (size_t i = 1; i < texts.size(); ++i) {
    Status st = append_store_journal(journal, store_path, texts[i]);
    EXPECT_TRUE(st.ok()) << st.error();
  }
  EXPECT_EQ(journal.records, texts.size() - 1);
  return read_file(store_journal_path(store_path)).substr(0, journal.journal_bytes);
}

TEST(StoreJournal, ReplayDropsATornLastRecordAndAppliesNothingToOtherBytes) {
  TempEnv env;
  const fs::path store_path = env.root() / "data" / "zarvo-state.json";
  std::vector<std::string> texts;
  AppStore store = sizable_store(50);
  texts.push_back(serialize_app_store(store));
  for (int i = 0; i < 3; ++i) {
    store.agent_runs[static_cast<size_t>(i) * 10].status = "failed-" + std::to_string(i);
    store_settings(store)["n"] = i;
    texts.push_back(serialize_app_store(store));
  }
  const std::string journal = journal_of(store_path, texts);
  const StoreFileIdentity file = *store_file_identity(store_path);

  ReplayedStore whole = replay_store_journal_bytes(texts[0], file, journal);
  EXPECT_EQ(whole.records, 3u);
  EXPECT_FALSE(whole.torn);
  EXPECT_EQ(whole.text, texts[3]);
  EXPECT_EQ(whole.journal_bytes, journal.size());

  // Cut anywhere inside the last record (a kill during its append): the
  // first two stand, the third is dropped.
  const ReplayedStore two = replay_store_journal_bytes(texts[0], file, journal.substr(0, journal.rfind("R ")));
  ASSERT_EQ(two.records, 2u);
  for (size_t cut = two.journal_bytes + 1; cut < journal.size(); cut += 7) {
    ReplayedStore torn = replay_store_journal_bytes(texts[0], file, journal.substr(0, cut));
    ASSERT_EQ(torn.records, 2u) << "cut at " << cut;
    EXPECT_TRUE(torn.torn);
    EXPECT_EQ(torn.text, texts[2]);
    EXPECT_EQ(torn.journal_bytes, two.journal_bytes);
  }
  // A damaged byte in the last record's stretch is caught by its checksum.
  std::string damaged = journal;
  damaged[damaged.size() - 3] ^= 0x20;
  ReplayedStore caught = replay_store_journal_bytes(texts[0], file, damaged);
  EXPECT_EQ(caught.records, 2u);
  EXPECT_TRUE(caught.torn);
  // A header cut short: nothing was answered from it.
  ReplayedStore headless = replay_store_journal_bytes(texts[0], file, journal.substr(0, 10));
  EXPECT_EQ(headless.records, 0u);
  EXPECT_EQ(headless.text, texts[0]);

  // A journal beside another store file is never applied to it: its
  // changes are counted, not replayed (the start keeps it aside).
  StoreFileIdentity other = file;
  other.inode += 1;
  ReplayedStore unmatched = replay_store_journal_bytes(texts[3], other, journal);
  EXPECT_TRUE(unmatched.unmatched);
  EXPECT_EQ(unmatched.unmatched_records, 3u);
  EXPECT_EQ(unmatched.records, 0u);
  EXPECT_EQ(unmatched.text, texts[3]);
  // The same bytes under another identity (a copy of the folder, a touch)
  // are the journal's file still.
  ReplayedStore copied = replay_store_journal_bytes(texts[0], other, journal);
  EXPECT_FALSE(copied.unmatched);
  EXPECT_EQ(copied.records, 3u);
  EXPECT_EQ(copied.text, texts[3]);

  // The start's replay cuts a torn tail off, and the next append follows the
  // last good record.
  {
    std::FILE* f = std::fopen(store_journal_path(store_path).c_str(), "wb");
    std::string cut = journal.substr(0, journal.size() - 5);
    std::fwrite(cut.data(), 1, cut.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(*load_store_journal(store_path, texts[0]), texts[2]);
  EXPECT_EQ(fs::file_size(store_journal_path(store_path)), two.journal_bytes);
  auto handed = take_store_journal(store_path);
  ASSERT_TRUE(handed.has_value());
  EXPECT_EQ(*handed->text, texts[2]);
  ASSERT_TRUE(append_store_journal(*handed, store_path, texts[3]).ok());
  EXPECT_EQ(replay_store_journal(store_path, texts[0]).text, texts[3]);
  EXPECT_FALSE(take_store_journal(store_path).has_value()) << "handed over once";
}

// Three texts of a store, each one change on from the one before.
std::vector<std::string> three_texts() {
  std::vector<std::string> texts;
  AppStore store = sizable_store(20);
  for (int i = 0; i < 3; ++i) {
    store_settings(store)["n"] = i;
    texts.push_back(serialize_app_store(store));
  }
  return texts;
}

// A record that reaches past the journal file's end is flushed with zeros
// after it, so that the records after it fill bytes the file already holds.
// Those zeros are room: a start neither replays them nor takes them for a
// record cut short, cuts them off and appends after the last record; a
// record torn inside the room is dropped like any other.
TEST(StoreJournal, TheRoomAfterTheRecordsIsNeitherReplayedNorTakenForATornRecord) {
  TempEnv env;
  const fs::path store_path = env.root() / "data" / "zarvo-state.json";
  std::vector<std::string> texts = three_texts();
  auto next_text = [&](const std::function<void(AppStore&)>& edit) {
    AppStore store = *read_app_store_json(texts.back());
    edit(store);
    texts.push_back(serialize_app_store(store));
  };
  // A change larger than the room: the file grows past it in one write.
  next_text([](AppStore& s) { store_settings(s)["bulk"] = std::string(kStoreJournalRoomBytes + 1000, 'b'); });
  const std::string records = journal_of(store_path, texts);
  const std::string file = read_file(store_journal_path(store_path));
  ASSERT_GT(file.size(), records.size());
  EXPECT_EQ(file.size() % kStoreJournalRoomBytes, 0u);
  EXPECT_LT(file.size() - records.size(), kStoreJournalRoomBytes);
  EXPECT_EQ(file.find_first_not_of('\0', records.size()), std::string::npos);

  const StoreFileIdentity identity = *store_file_identity(store_path);
  const ReplayedStore replayed = replay_store_journal_bytes(texts[0], identity, file);
  EXPECT_EQ(replayed.records, 3u);
  EXPECT_FALSE(replayed.torn);
  EXPECT_TRUE(replayed.room);
  EXPECT_EQ(replayed.text, texts[3]);
  EXPECT_EQ(replayed.journal_bytes, records.size());

  // A kill while a record was written into the room: its start, then zeros.
  std::string torn = file;
  const std::string start_of_record = records.substr(records.rfind("R "), 40);
  torn.replace(records.size(), start_of_record.size(), start_of_record);
  const ReplayedStore cut = replay_store_journal_bytes(texts[0], identity, torn);
  EXPECT_EQ(cut.records, 3u);
  EXPECT_TRUE(cut.torn);
  EXPECT_EQ(cut.text, texts[3]);
  EXPECT_EQ(cut.journal_bytes, records.size());

  // A start cuts the room off and hands the journal on; the next record
  // makes room again and the one after it fills that room.
  EXPECT_EQ(*load_store_journal(store_path, texts[0]), texts[3]);
  EXPECT_EQ(fs::file_size(store_journal_path(store_path)), records.size());
  auto handed = take_store_journal(store_path);
  ASSERT_TRUE(handed.has_value());
  next_text([](AppStore& s) { store_settings(s)["n"] = 40; });
  ASSERT_TRUE(append_store_journal(*handed, store_path, texts[4]).ok());
  const auto grown = fs::file_size(store_journal_path(store_path));
  EXPECT_EQ(grown % kStoreJournalRoomBytes, 0u);
  EXPECT_EQ(replay_store_journal(store_path, texts[0]).text, texts[4]);
  next_text([](AppStore& s) { store_settings(s)["n"] = 41; });
  ASSERT_TRUE(append_store_journal(*handed, store_path, texts[5]).ok());
  EXPECT_EQ(fs::file_size(store_journal_path(store_path)), grown);
  EXPECT_EQ(replay_store_journal(store_path, texts[0]).text, texts[5]);
  EXPECT_EQ(testing::store_journal_record_bytes(store_path), handed->journal_bytes);
}

// A disk with space for a record but not for the room after it still takes
// the record: the room is given up for that append, not the change.
TEST(StoreJournal, ARecordIsJournaledWhenTheDiskHasNoSpaceForTheRoom) {
  TempEnv env;
  const fs::path store_path = env.root() / "data" / "zarvo-state.json";
  std::vector<std::string> texts = three_texts();
  const std::string records = journal_of(store_path, {texts[0], texts[1]});
  ASSERT_TRUE(load_store_journal(store_path, texts[0]) != nullptr);
  auto handed = take_store_journal(store_path);
  ASSERT_TRUE(handed.has_value());
  ASSERT_EQ(fs::file_size(store_journal_path(store_path)), records.size());
  {
    // Room for the next record and a little more, far less than the room.
    testing::NoFileGrows nearly_full(records.size() + 4096);
    const Status appended = append_store_journal(*handed, store_path, texts[2]);
    ASSERT_TRUE(appended.ok()) << appended.error();
  }
  EXPECT_EQ(fs::file_size(store_journal_path(store_path)), handed->journal_bytes);
  EXPECT_EQ(replay_store_journal(store_path, texts[0]).text, texts[2]);
  // With space again the next record makes room as before.
  AppStore store = *read_app_store_json(texts[2]);
  store_settings(store)["n"] = 50;
  texts.push_back(serialize_app_store(store));
  ASSERT_TRUE(append_store_journal(*handed, store_path, texts[3]).ok());
  EXPECT_EQ(fs::file_size(store_journal_path(store_path)) % kStoreJournalRoomBytes, 0u);
  EXPECT_EQ(replay_store_journal(store_path, texts[0]).text, texts[3]);
}

// A fold sets the journal aside before it renames its file in: a start after
// a kill in between takes the journal back while its file is still there,
// and removes it once the folded file is.
TEST(StoreJournal, AFoldCutShortIsTakenBackAndOneThatEndedRemoved) {
  TempEnv env;
  const fs::path store_path = env.root() / "data" / "zarvo-state.json";
  const std::vector<std::string> texts = three_texts();
  const std::string journal = journal_of(store_path, texts);
  const fs::path folding = store_journal_folding_path(store_path);

  ASSERT_TRUE(set_store_journal_aside_for_fold(store_path).ok());
  ASSERT_TRUE(fs::exists(folding));
  EXPECT_EQ(*load_store_journal(store_path, texts[0]), texts[2]);
  EXPECT_FALSE(fs::exists(folding));
  EXPECT_EQ(read_file(store_journal_path(store_path)), journal);
  (void)take_store_journal(store_path);

  ASSERT_TRUE(set_store_journal_aside_for_fold(store_path).ok());
  testing::write_file(store_path, texts[2]);
  EXPECT_EQ(*load_store_journal(store_path, texts[2]), texts[2]);
  EXPECT_FALSE(fs::exists(folding));
  EXPECT_FALSE(fs::exists(store_journal_path(store_path)));
  (void)take_store_journal(store_path);
}

// What a copy of a folder (`cp -a`, a sync tool) does: it lists the names,
// then reads each file by its name, some of them later than others.
class FolderCopy {
 public:
  FolderCopy(fs::path from, fs::path to) : from_(std::move(from)), to_(std::move(to)) {}
  void list() {
    for (const auto& entry : fs::directory_iterator(from_)) names_.push_back(entry.path().filename());
  }
  // Reads the listed names `which` picks; one gone meanwhile is left out
  // ("cannot stat").
  void read(const std::function<bool(const fs::path&)>& which) {
    fs::create_directories(to_);
    for (const fs::path& name : names_) {
      if (!which(name)) continue;
      std::error_code ec;
      if (!fs::exists(from_ / name, ec)) continue;
      testing::write_file(to_ / name, read_file(from_ / name));
    }
  }

 private:
  fs::path from_, to_;
  std::vector<fs::path> names_;
};

// Whether a start from `store_path` reads `expected`, and whether it kept a
// journal aside for the person to recover.
struct StartFinds {
  bool complete = false;
  bool kept_aside = false;
};
StartFinds start_from(const fs::path& store_path, const std::string& expected) {
  StartFinds found;
  found.complete = *load_store_journal(store_path, read_file(store_path)) == expected;
  (void)take_store_journal(store_path);
  for (const auto& entry : fs::directory_iterator(store_path.parent_path()))
    if (entry.path().filename().string().find(".kept-") != std::string::npos) found.kept_aside = true;
  return found;
}

// A copy of the folder made while a fold runs, held at each of its steps:
// whenever it lists the names and whenever it then reads the store file and
// the others, it finds a complete state, the store file and a journal that
// give every change the journal held. Copied all at one step (a kill there)
// a start neither loses a change nor keeps a journal aside.
TEST(StoreJournal, ACopyMadeWhileAFoldRunsFindsEveryChange) {
  TempEnv env;
  const std::vector<std::string> texts = three_texts();
  // The points the fold is held at: before it, after it named the journal
  // for the fold, after it renamed its file in.
  constexpr int kHolds = 3;
  int run = 0;
  for (int listed = 0; listed < kHolds; ++listed)
    for (int store_read = listed; store_read < kHolds; ++store_read)
      for (int others_read = listed; others_read < kHolds; ++others_read) {
        const std::string label = "listed at " + std::to_string(listed) + ", store file read at " +
                                  std::to_string(store_read) + ", the others at " + std::to_string(others_read);
        const fs::path home = env.root() / ("home-" + std::to_string(run));
        const fs::path copied = env.root() / ("copy-" + std::to_string(run++));
        const fs::path store_path = home / "zarvo-state.json";
        (void)journal_of(store_path, texts);
        const fs::path temp = temporary_path_beside(store_path);
        ASSERT_TRUE(write_file_synced(temp, texts[2]).ok());
        FolderCopy copy(home, copied);
        const fs::path store_name = store_path.filename();
        auto at = [&](int hold) {
          if (hold == listed) copy.list();
          if (hold == store_read) copy.read([&](const fs::path& name) { return name == store_name; });
          if (hold == others_read) copy.read([&](const fs::path& name) { return name != store_name; });
        };
        int hold = 0;
        at(hold++);
        StoreJournal journal;
        const FoldRenames renames =
            rename_folded_store_in(journal, store_path, temp, store_text_digest(texts[2]), [&] { at(hold++); });
        ASSERT_TRUE(renames.named.ok() && renames.renamed.ok() && renames.restarted.ok()) << label;
        ASSERT_EQ(hold, kHolds) << label;
        const StartFinds found = start_from(copied / store_name, texts[2]);
        EXPECT_TRUE(found.complete) << label;
        if (listed == store_read && store_read == others_read) {
          EXPECT_FALSE(found.kept_aside) << label;
        }
        // The fold itself ended with the file alone.
        EXPECT_EQ(read_file(store_path), texts[2]) << label;
        EXPECT_FALSE(fs::exists(store_journal_path(store_path))) << label;
        EXPECT_FALSE(fs::exists(store_journal_folding_path(store_path))) << label;
      }
}

// A journal written before its header named the file's bytes still replays
// onto the file its identity names; the writer folds it rather than adding
// to it. Beside any other file it is not applied.
TEST(StoreJournal, AJournalOfTheEarlierFormStillReplays) {
  TempEnv env;
  const fs::path store_path = env.root() / "data" / "zarvo-state.json";
  const std::vector<std::string> texts = three_texts();
  const std::string journal = journal_of(store_path, texts);
  const StoreFileIdentity file = *store_file_identity(store_path);
  const std::string earlier = "zarvo-state journal 1 " + std::to_string(file.device) + " " +
                              std::to_string(file.inode) + " " + std::to_string(file.size) + " " +
                              std::to_string(file.modified_ns) + "\n" + journal.substr(journal.find('\n') + 1);

  ReplayedStore replayed = replay_store_journal_bytes(texts[0], file, earlier);
  EXPECT_TRUE(replayed.earlier_form);
  EXPECT_EQ(replayed.records, 2u);
  EXPECT_EQ(replayed.text, texts[2]);
  StoreFileIdentity other = file;
  other.modified_ns += 1;
  EXPECT_TRUE(replay_store_journal_bytes(texts[0], other, earlier).unmatched);

  testing::write_file(store_journal_path(store_path), earlier);
  // (written afresh, the file keeps its identity)
  ASSERT_EQ(*store_file_identity(store_path), file);
  EXPECT_EQ(*load_store_journal(store_path, texts[0]), texts[2]);
  auto handed = take_store_journal(store_path);
  ASSERT_TRUE(handed.has_value());
  EXPECT_TRUE(handed->earlier_form);
  EXPECT_FALSE(append_store_journal(*handed, store_path, texts[0]).ok());
}

// A journal whose header names its file by the bytes' SHA-256 (written by
// an earlier build) replays onto those bytes under any identity, and the
// writer goes on adding to it, touched file and all; beside other bytes it
// is not applied.
TEST(StoreJournal, AJournalThatNamesItsFileBySha256StillReplaysAndGrows) {
  TempEnv env;
  const fs::path store_path = env.root() / "data" / "zarvo-state.json";
  std::vector<std::string> texts = three_texts();
  const std::string journal = journal_of(store_path, texts);
  const StoreFileIdentity file = *store_file_identity(store_path);
  ASSERT_TRUE(journal.starts_with("zarvo-state journal 3 "));
  const std::string by_sha256 = "zarvo-state journal 2 " + std::to_string(file.size) + " " + sha256_text_hex(texts[0]) +
                                " " + std::to_string(file.device) + " " + std::to_string(file.inode) + " " +
                                std::to_string(file.modified_ns) + "\n" + journal.substr(journal.find('\n') + 1);

  StoreFileIdentity other = file;
  other.inode += 1;
  ReplayedStore copied = replay_store_journal_bytes(texts[0], other, by_sha256);
  EXPECT_FALSE(copied.unmatched);
  EXPECT_FALSE(copied.earlier_form);
  EXPECT_EQ(copied.records, 2u);
  EXPECT_EQ(copied.text, texts[2]);
  std::string changed = texts[0];
  changed[changed.size() / 2] ^= 0x01;
  EXPECT_TRUE(replay_store_journal_bytes(changed, other, by_sha256).unmatched);

  testing::write_file(store_journal_path(store_path), by_sha256);
  // Touched: the identity changes, the bytes do not.
  fs::last_write_time(store_path, fs::last_write_time(store_path) + std::chrono::seconds(5));
  ASSERT_NE(*store_file_identity(store_path), file);
  EXPECT_EQ(*load_store_journal(store_path, texts[0]), texts[2]);
  auto handed = take_store_journal(store_path);
  ASSERT_TRUE(handed.has_value());
  AppStore store = *read_app_store_json(texts[2]);
  store_settings(store)["n"] = 7;
  texts.push_back(serialize_app_store(store));
  const Status appended = append_store_journal(*handed, store_path, texts[3]);
  ASSERT_TRUE(appended.ok()) << appended.error();
  const std::string grown = read_file(store_journal_path(store_path));
  EXPECT_TRUE(grown.starts_with(by_sha256));
  EXPECT_EQ(replay_store_journal_bytes(texts[0], other, grown).text, texts[3]);
}

std::unique_ptr<AppState> loaded_state(const TempEnv& env) {
  return make_app_state(app_store_path(), std::make_unique<AppStore>(load_app_store(app_store_path())), env.root());
}

void set_counter(AppState& state, int value) {
  ASSERT_TRUE(change_store(state, [value](AppStore& s) {
                store_settings(s)["counter"] = value;
                return 0;
              }).ok());
}

int stored_counter(const fs::path& store_path, bool with_journal) {
  std::string text = read_file(store_path);
  if (with_journal) text = replay_store_journal(store_path, text).text;
  auto store = read_app_store_json(text);
  if (!store.ok() || !store->settings.contains("counter")) return -1;
  return store->settings["counter"].get<int>();
}

TEST(StoreJournal, WaitedChangesGoToTheJournalAndAreFoldedIntoAWholeSave) {
  TempEnv env;
  {
    // A store file to start from.
    auto state = loaded_state(env);
    set_counter(*state, 0);
    ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(20)));
  }
  auto state = loaded_state(env);
  const fs::path store_path = state->store_path;
  // The fold waits for a long quiet period, so the journal is seen first.
  state->store_writer->quiet_period = std::chrono::milliseconds(1500);
  state->store_writer->longest_delay = std::chrono::milliseconds(6000);
  const std::string before = read_file(store_path);
  for (int i = 1; i <= 5; ++i) {
    set_counter(*state, i);
    ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(20)).ok());
    // On the disk as a start reads it; the store file itself untouched.
    EXPECT_EQ(stored_counter(store_path, true), i);
  }
  EXPECT_EQ(read_file(store_path), before);
  EXPECT_EQ(state->store_writer->journal_appends.load(), 5u);
  EXPECT_EQ(state->store_writer->writes.load(), 0u);
  EXPECT_LT(testing::store_journal_record_bytes(store_path), 4096u);

  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
  EXPECT_EQ(state->store_writer->folds.load(), 1u);
  EXPECT_FALSE(fs::exists(store_journal_path(store_path)));
  EXPECT_EQ(stored_counter(store_path, false), 5);
  // The folded file is byte for byte a whole save of the same store.
  const fs::path whole = env.root() / "whole" / "zarvo-state.json";
  auto copy = with_store(*state, [](const AppStore& s) { return clone_app_store(s); });
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(persist_app_store(whole, *copy).ok());
  EXPECT_EQ(read_file(store_path), read_file(whole));

  // A start after a journal that was never folded (a kill) finds the change.
  set_counter(*state, 6);
  ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(20)).ok());
  ASSERT_TRUE(fs::exists(store_journal_path(store_path)));
  AppStore reread = load_app_store(store_path);
  EXPECT_EQ(reread.settings["counter"], 6);
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
  state.reset();
  // The state a start makes from it folds what the start replayed when it
  // ends, though nothing changed.
  EXPECT_TRUE(store_journal_left_unfolded(store_path));
  auto next = make_app_state(store_path, std::make_unique<AppStore>(std::move(reread)), env.root());
  ASSERT_TRUE(wait_for_store_writer(*next, std::chrono::seconds(30)));
  EXPECT_FALSE(store_journal_left_unfolded(store_path));
  EXPECT_FALSE(fs::exists(store_journal_path(store_path)));
  EXPECT_EQ(stored_counter(store_path, false), 6);
  EXPECT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(30)));
}


// A store with long lists of every kind the writer keeps texts of: agent
// runs, memories and their history, and lists it keeps whole members of
// (scheduled job runs, command runs, review dockets).
AppStore store_with_long_lists(int count) {
  AppStore store = sizable_store(count);
  for (int i = 0; i < count; ++i) {
    UserMemoryRecord memory;
    memory.id = "memory-" + std::to_string(i);
    memory.content = "记忆 " + std::to_string(i);
    memory.created_at = 1700000000000 + i;
    store.memories.push_back(memory);
    MemoryHistoryRecord entry;
    entry.id = "memory-history-" + std::to_string(i);
    entry.memory_id = memory.id;
    entry.action = "create";
    store.memory_history.push_back(entry);
    TorvaneJobExecutionRecord execution;
    execution.id = "jobexec-" + std::to_string(i);
    execution.status = "succeeded";
    store.torvane_job_executions.push_back(execution);
    CliExecutionRecord command;
    command.id = "cliexec-" + std::to_string(i);
    store.cli_executions.push_back(command);
    ReviewDocketRecord docket;
    docket.id = "docket-" + std::to_string(i);
    store.review_dockets.push_back(docket);
    if (i < 20) {
      TorvaneScheduledTaskRecord task;
      task.id = "task-" + std::to_string(i);
      task.prompt = "指令 " + std::to_string(i);
      store.torvane_state.scheduled_tasks.push_back(task);
      TorvaneJobDefinitionRecord definition;
      definition.id = "jobdef-" + std::to_string(i);
      definition.title = "任务 " + std::to_string(i);
      store.torvane_job_definitions.push_back(definition);
    }
  }
  return store;
}

// Where two long texts first differ, with a little of each around it (none
// when they are equal): gtest's own diff of such texts takes too long.
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = at > 60 ? at - 60 : 0;
  return "at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " / " + std::to_string(b.size()) +
         ":\n" + a.substr(from, 160) + "\n--- against ---\n" + b.substr(from, 160);
}

TEST(StoreJournal, ChangesInsideLongListsReachTheJournalAndTheFoldedFileAsAWholeSave) {
  TempEnv env;
  {
    auto state = make_app_state(app_store_path(), std::make_unique<AppStore>(store_with_long_lists(400)), env.root());
    set_counter(*state, 0);
    ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
  }
  auto state = loaded_state(env);
  const fs::path store_path = state->store_path;
  // No fold before the end (each change comes well within the quiet
  // period): every change below reaches the disk as a record.
  state->store_writer->quiet_period = std::chrono::milliseconds(5000);
  state->store_writer->longest_delay = std::chrono::milliseconds(300000);
  const std::string before = read_file(store_path);
  // What the change may write to the journal at most (0: no bound: a
  // reorder rewrites its list, and a list's stretch spans from its first
  // change to its last).
  struct Case {
    const char* name;
    void (*edit)(AppStore&);
    size_t most_bytes = 4096;
  };
  const Case cases[] = {
      {"a setting alone", [](AppStore& s) { store_settings(s)["counter"] = 1; }},
      {"a run in the middle, told",
       [](AppStore& s) { store_element_to_change<AgentRunRecord>(s, 200).status = "failed"; }},
      {"the first run erased, told", [](AppStore& s) { erase_from_store_list<AgentRunRecord>(s, 0); }},
      {"the last run erased, told",
       [](AppStore& s) {
         erase_from_store_list<AgentRunRecord>(s, store_list<AgentRunRecord>(std::as_const(s)).size() - 1);
       }},
      {"a run appended and one changed before it, told",
       [](AppStore& s) {
         AgentRunRecord run;
         run.id = "run-new";
         append_to_store_list(s, run);
         store_element_to_change<AgentRunRecord>(s, 5).input_summary = "改过";
       },
       0},
      {"the runs reordered, untold",
       [](AppStore& s) {
         auto& runs = store_list<AgentRunRecord>(s);
         std::reverse(runs.begin(), runs.end());
       },
       0},
      {"a memory in the middle changed and one added, told",
       [](AppStore& s) {
         // As the memory changes do: through the accessors, then told.
         const uint64_t generation = memory_lists_generation(s);
         const size_t history = s.memory_history.size();
         auto& memories = store_list<UserMemoryRecord>(s);
         memories[150].content = "改过的记忆";
         UserMemoryRecord memory;
         memory.id = "memory-new";
         memories.push_back(memory);
         MemoryHistoryRecord entry;
         entry.id = "memory-history-new";
         store_list<MemoryHistoryRecord>(s).push_back(entry);
         note_memory_list_change(s, generation, {150, memories.size() - 1}, history);
       },
       0},
      {"a memory removed from the middle, untold",
       [](AppStore& s) {
         auto& memories = store_list<UserMemoryRecord>(s);
         memories.erase(memories.begin() + 100);
       },
       0},
      // The job runs through their accessor, as the program reaches them.
      {"a job run in the middle changed",
       [](AppStore& s) { store_list<TorvaneJobExecutionRecord>(s)[201].status = "dead_lettered"; }},
      {"a job run removed from the middle",
       [](AppStore& s) {
         auto& runs = store_list<TorvaneJobExecutionRecord>(s);
         runs.erase(runs.begin() + 77);
       }},
      {"the job runs reordered",
       [](AppStore& s) {
         auto& runs = store_list<TorvaneJobExecutionRecord>(s);
         std::reverse(runs.begin(), runs.end());
       },
       0},
      {"a job run changed and changed back, and a setting",
       [](AppStore& s) {
         auto& runs = store_list<TorvaneJobExecutionRecord>(s);
         const std::string status = runs[120].status;
         runs[120].status = "cancelled";
         runs[120].status = status;
         store_settings(s)["counter"] = 3;
       }},
      {"a job run and a task changed in place, and a definition",
       [](AppStore& s) {
         store_list<TorvaneJobExecutionRecord>(s)[3].status = "failed";
         store_torvane_state(s).scheduled_tasks[2].prompt = "改过的指令";
         job_definition_to_change(s, 1).title = "改过的标题";
       }},
      // A run re-times its definition: it moves to the front, and only its
      // text and where it stood reach the journal.
      {"the last definition moved to the front, told", [](AppStore& s) { move_job_definition(s, 19, 0); }},
      {"a definition changed and moved forward from the middle, told",
       [](AppStore& s) {
         job_definition_to_change(s, 12).title = "移动过的任务";
         move_job_definition(s, 12, 3);
       }},
      {"a definition moved back, told", [](AppStore& s) { move_job_definition(s, 2, 15); }},
      {"the first definition moved to the back, told", [](AppStore& s) { move_job_definition(s, 0, 19); }},
      {"two definitions moved forward, told",
       [](AppStore& s) {
         move_job_definition(s, 10, 1);
         move_job_definition(s, 18, 6);
       },
       0},
      {"a definition moved forward and another changed, told",
       [](AppStore& s) {
         move_job_definition(s, 9, 0);
         job_definition_to_change(s, 14).title = "另一个改过的任务";
       },
       0},
      {"a command run appended and the dockets emptied",
       [](AppStore& s) {
         CliExecutionRecord command;
         command.id = "cliexec-new";
         s.cli_executions.push_back(command);
         s.review_dockets.clear();
       }},
      {"a docket back and a setting",
       [](AppStore& s) {
         ReviewDocketRecord docket;
         docket.id = "docket-again";
         s.review_dockets.push_back(docket);
         store_settings(s)["counter"] = 2;
       }},
  };
  // The first change after a start turns every list into text (the writer
  // holds none yet) and goes to the journal against the text the start read.
  set_counter(*state, 100);
  ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(30)).ok());
  EXPECT_EQ(first_difference(testing::read_store_text(store_path), whole_save_text(env, *state)), "");
  uint64_t appends = state->store_writer->journal_appends.load();
  for (const Case& c : cases) {
    const uint64_t journal_before = testing::store_journal_record_bytes(store_path);
    // Records the writer turned into text so far (none before its first pass).
    auto made = [&]() -> uint64_t {
      const auto& texts = state->store_writer->list_texts;
      return texts ? texts->texts_made.load() + texts->member_texts_made.load() : 0;
    };
    const uint64_t made_before = made();
    ASSERT_TRUE(change_store(*state,
                             [&](AppStore& s) {
                               c.edit(s);
                               return 0;
                             })
                    .ok())
        << c.name;
    ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(30)).ok()) << c.name;
    // On the disk as a start reads it, through the journal alone.
    EXPECT_EQ(first_difference(testing::read_store_text(store_path), whole_save_text(env, *state)), "") << c.name;
    EXPECT_EQ(state->store_writer->journal_appends.load(), ++appends) << c.name;
    EXPECT_EQ(state->store_writer->writes.load(), 0u) << c.name;
    // The change's own bytes, not its list's, and only its own records
    // turned into text.
    if (c.most_bytes > 0) {
      EXPECT_LT(testing::store_journal_record_bytes(store_path) - journal_before, c.most_bytes) << c.name;
      EXPECT_LE(made() - made_before, 2u) << c.name;
    }
  }
  EXPECT_TRUE(read_file(store_path) == before);
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
  EXPECT_EQ(state->store_writer->folds.load(), 1u);
  EXPECT_FALSE(fs::exists(store_journal_path(store_path)));
  EXPECT_EQ(first_difference(read_file(store_path), whole_save_text(env, *state)), "");
  EXPECT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace zarvo
