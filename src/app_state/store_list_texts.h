// The store writer's texts of the store's long lists: each element's text as
// an element of its list in the store file, kept between saves against the
// generation of the list's group. The held lists are the agent runs, their
// events and their log lines (one group, app_state/list_change_account.h)
// and the memories and their history (the other, app_state/
// memory_generation.h). A save takes under the store lock only the records
// the groups' accounts of their changes name, turns only those into text,
// and writes the store file as pieces over the held texts and the text of
// the rest of the store, byte for byte what the whole store's text would be.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_state/list_change_account.h"
#include "app_state/store_journal.h"
#include "records/cli_records.h"
#include "records/collab_records.h"
#include "records/job_execution_record.h"
#include "records/memory_records.h"
#include "records/runtime_records.h"
#include "records/torvane_records.h"

namespace zarvo {

struct AppStore;

// The held lists, in the store's key order, and the groups whose generation
// each is held against.
enum HeldStoreList : size_t {
  kHeldAgentRuns,
  kHeldAgentRunEvents,
  kHeldAgentRunLogs,
  kHeldMemories,
  kHeldMemoryHistory,
  kHeldListCount
};
enum HeldListGroup : size_t { kAgentRunGroup, kMemoryGroup, kHeldGroupCount };
// The store keys of the held lists, in that order.
extern const std::array<std::string_view, kHeldListCount> kHeldListKeys;

// The agent run lists' numbers in the account of their generation.
constexpr int kAgentRunsList = 0;
constexpr int kAgentRunEventsList = 1;
constexpr int kAgentRunLogsList = 2;

// One list's element texts (the pretty layout at depth 2) and how deeply
// each nests, counted by depth so the deepest is known without a walk.
class HeldElementTexts {
 public:
  size_t size() const { return texts_.size(); }
  const std::vector<std::string>& texts() const { return texts_; }
  void clear();
  // Shortens the list or makes room for `count` elements (new ones empty
  // until set).
  void resize(size_t count);
  void erase(size_t position);
  // An empty element before `position` (set it next).
  void insert(size_t position);
  void set(size_t position, std::string text);
  // The `removed` elements from `from` give way to `texts`.
  void splice(size_t from, size_t removed, std::vector<std::string> texts);
  // The deepest run of nested arrays and objects of any element's text.
  size_t deepest() const { return deepest_; }
  // The elements' bytes together, and those of the elements before
  // `position` (counted from the nearer end).
  size_t bytes() const { return bytes_; }
  size_t bytes_before(size_t position) const;

 private:
  std::vector<std::string> texts_;
  size_t bytes_ = 0;
  std::vector<uint8_t> nesting_;
  std::array<size_t, 256> count_by_nesting_{};
  // The highest count_by_nesting_ slot in use, kept as the counts change so
  // that asking for it reads no more than this (a pass asks every list).
  size_t deepest_ = 0;

  void count_nesting(size_t nesting);
  void uncount_nesting(size_t nesting);
};

// Where a held list's or a kept member's text stands in the skeleton: at
// its "[]", in the text's order; `held` is the held list's number, or -1 for
// the kept member of store field `field`.
struct StoreTextSlot {
  size_t at = 0;
  int held = -1;
  size_t field = 0;
  bool operator==(const StoreTextSlot&) const = default;
};

// The text of a store whose held lists and kept members are empty, and
// where each list's "[]" stands in it (`at`), with the kept members' slots
// among them in `slots`.
struct StoreTextSkeleton {
  std::string text;
  std::array<size_t, kHeldListCount> at{};
  std::vector<StoreTextSlot> slots;
};

// The writer's texts of the store's other members (every list but the held
// ones and those of the chat sessions, and the assistant's and the task
// runner's records), each kept with a copy of the value it was made of: a
// save compares the store's member with that copy under the store lock and
// neither copies nor turns into text a member that is equal to it.
struct KeptMemberText {
  // A list member is held as its elements' texts (as the held lists are),
  // and a change turns into text only the elements between those equal to
  // the kept copy's at its front and back; any other member as its value's
  // text (write_field_text at depth 1).
  bool is_list = false;
  HeldElementTexts elements;
  std::string text;
  // The torvane runner state: a record held as `text` with the array of its
  // scheduled tasks as "[]" at `list_at`, and the tasks' texts in `elements`
  // (a change turns into text only the tasks between those equal to the kept
  // value's at its front and back, and the rest of the record).
  bool has_list = false;
  size_t list_at = 0;
  size_t nesting = 0;
  // Drawn anew from a process-wide counter whenever the text is made.
  uint64_t serial = 0;
  // The text it was made in place of and its serial, until what the writer
  // wrote holds the new one (the change is then found between the two).
  std::string previous_text;
  uint64_t previous_serial = 0;
  // For a member whose changeable accessor draws a generation (the torvane
  // runner state, its job definitions and executions, the CLI executions,
  // the collaboration tasks, review dockets and decisions): the store's
  // generation of it that the kept value shows, 0 when not known. A save
  // finds it unchanged by that number alone.
  uint64_t generation = 0;
};
struct KeptMembers {
  // The kept members' values the texts were made of (the rest default).
  std::shared_ptr<AppStore> values;
  // By the store's field index; a member without one is turned into text.
  std::map<size_t, KeptMemberText> texts;
};

// True for the store fields whose texts the writer keeps.
bool store_member_kept(size_t field);

// The store text the disk holds, as the pieces it was written from: that
// skeleton, each held list's array text of `array_bytes`, and of the held
// texts as they stand the first `kept_front` and last `kept_back` of each
// list are that array's elements (the changes since lie between).
// A kept member as the disk holds it: its text's serial and length and,
// for a list, how many of its elements at each end the kept texts still
// share with the disk.
enum class ListElementMove : uint8_t { none, to_front, to_back };
struct KeptMemberOnDisk {
  uint64_t serial = 0;
  size_t bytes = 0;
  size_t kept_front = 0;
  size_t kept_back = 0;
  // A list whose one change since the disk's text was one element moved:
  // of the elements between the shared ends, the moved one is the first
  // (moved towards the front) or the last (towards the back), and the
  // others are the disk's, one place further on.
  ListElementMove moved = ListElementMove::none;
  // For a record with its list held apart: its text around the list, as
  // the disk holds it (kept_front and kept_back count the list's elements).
  bool has_list = false;
  std::string frame;
  size_t list_at = 0;
};

struct HeldListsOnDisk {
  StoreTextSkeleton skeleton;
  // Each kept member's, in the skeleton's order.
  std::vector<KeptMemberOnDisk> members;
  std::array<size_t, kHeldListCount> array_bytes{};
  std::array<size_t, kHeldListCount> kept_front{};
  std::array<size_t, kHeldListCount> kept_back{};
};

struct StoreListTexts {
  // The generation of each group the texts show; 0 when none are held.
  std::array<uint64_t, kHeldGroupCount> generations{};
  std::array<HeldElementTexts, kHeldListCount> lists;
  // What the store file and its journal hold, when the writer knows it as
  // pieces (set by each write; app_state/store_save.cpp).
  std::optional<HeldListsOnDisk> on_disk;
  KeptMembers members;
  // How many records were turned into text so far: what the saves cost
  // (of the held lists, and of the kept list members).
  std::atomic<uint64_t> texts_made{0};
  std::atomic<uint64_t> member_texts_made{0};
  // The runner state's tasks turned into text.
  std::atomic<uint64_t> runner_task_texts_made{0};
  // The kept list members' records compared with their kept copies under
  // the store lock (kept_list_stretches): what a save costs the caller that
  // waits for the lock.
  mutable std::atomic<uint64_t> member_records_compared{0};
  // The identity (store_pieces_identity) of the store file the writer last
  // wrote or found holding its pieces.
  std::string written_identity;
};

// What a save took of one held list under the store lock: every record when
// `whole`; else the appends and erases the list went through since the held
// texts, in order (`steps`), then the records whose texts the held ones
// lack, with their positions. `count` is the list's length.
template <class T>
struct ListTaken {
  bool whole = false;
  size_t count = 0;
  std::vector<ListChange> steps;
  std::vector<std::pair<size_t, T>> records;
};

struct StoreListsTaken {
  std::array<uint64_t, kHeldGroupCount> generations{};
  ListTaken<AgentRunRecord> runs;
  ListTaken<AgentRunEventRecord> events;
  ListTaken<AgentRunLogRecord> logs;
  ListTaken<UserMemoryRecord> memories;
  ListTaken<MemoryHistoryRecord> history;
};

// The kept list members whose accessors tell what they did (the torvane job
// definitions and executions, the CLI executions, the collaboration tasks,
// the review dockets and the review decisions, each the one list of its
// generation's account)
// and whose changes since their kept value all told: what a save took of
// each under the store lock, as of a held list, with the store's generation
// of it then. A member not told of is none here: the writer compares it
// with its kept value instead.
template <class T>
struct KeptListTold {
  uint64_t generation = 0;
  ListTaken<T> taken;
};
struct KeptListsTold {
  std::optional<KeptListTold<TorvaneJobDefinitionRecord>> definitions;
  std::optional<KeptListTold<TorvaneJobExecutionRecord>> executions;
  std::optional<KeptListTold<CliExecutionRecord>> cli_executions;
  std::optional<KeptListTold<CliEnvironmentRecord>> cli_environments;
  std::optional<KeptListTold<CollabTaskRecord>> collab_tasks;
  std::optional<KeptListTold<ReviewDocketRecord>> review_dockets;
  std::optional<KeptListTold<ReviewDecisionRecord>> review_decisions;
  // The runner state held with its scheduled tasks apart, when only tasks
  // changed and each told of itself.
  std::optional<KeptListTold<TorvaneScheduledTaskRecord>> runner_tasks;
};

// Takes the accounts of those members' changes (whatever it finds, so none
// outlives the texts it was kept for) and copies the records an account
// names when it starts at the generation the member's kept value shows and
// fits its length; each member so taken joins `unchanged` (kept in order),
// as its texts are brought up to date before the skeleton is made. None
// when a record to copy nests beyond kMaxStoredJsonNesting. The caller
// holds the store.
std::optional<KeptListsTold> take_told_kept_lists(AppStore& store, const StoreListTexts& held,
                                                  std::vector<size_t>& unchanged);

// Turns the taken records into text in the kept members' texts and values,
// and narrows `on_disk`'s share of them to what the disk still holds. Any
// thread, one at a time, before the skeleton of the same pass is made.
void apply_told_kept_lists(StoreListTexts& held, KeptListsTold told);

// Takes the store's accounts of the changes and copies what `held` lacks,
// group by group: nothing when it shows the group's current generation, the
// records the account names when it starts where `held` ends and agrees with
// the lists' lengths, else the group's lists whole. None when a record to
// copy holds a free JSON member nested beyond kMaxStoredJsonNesting (copying
// recurses once per level). The caller holds the store.
std::optional<StoreListsTaken> take_store_lists_for_save(AppStore& store, const StoreListTexts& held);

// Turns the taken records into text in place of the held ones, and narrows
// `on_disk`'s ends of each list to what the disk still shares with them.
// Any thread, one at a time; the texts are dropped (generations 0) if it
// does not end.
void apply_store_lists_taken(StoreListTexts& held, StoreListsTaken taken);

// The kept members of `store` equal to the values their kept texts were
// made of (their field indexes, ascending). The caller holds the store.
std::vector<size_t> unchanged_kept_members(const AppStore& store, const StoreListTexts& held);

// The store's generation of the member of field `field`, for the members
// whose changeable accessor draws one; 0 for the rest.
uint64_t kept_member_generation(const AppStore& store, size_t field);

// After `serialize_store_skeleton`: the kept values are the store's as it
// was when `generations` (by field, from kept_member_generation) were read.
void note_kept_member_generations(StoreListTexts& held, const std::map<size_t, uint64_t>& generations);

// A kept list member that differs from its kept value only between the
// elements equal at its front (`front`) and back (`back`): the writer copies
// and turns into text only that stretch.
struct KeptListStretch {
  size_t front = 0;
  size_t back = 0;
};
using KeptListStretches = std::map<size_t, KeptListStretch>;

// Under the store lock: the stretch of each kept list member neither in
// `unchanged` nor held whole again (its kept texts as long as its kept
// value); one found equal to its kept value joins `unchanged` (kept in
// order) instead. `unchanged_kept_members` leaves those lists to it.
KeptListStretches kept_list_stretches(const AppStore& store, const StoreListTexts& held,
                                      std::vector<size_t>& unchanged);

// Copies each stretch's elements into `copy`'s member of that field; false
// when one holds a free JSON member nested beyond `most_nesting` (copying
// recurses once per level). The caller holds the store.
bool copy_kept_list_stretches(const AppStore& store, AppStore& copy, const KeptListStretches& stretches,
                              size_t most_nesting);

template <class Use>
class SpareStore;

// While one lives, the store's members of these fields are moved out (the
// store holds empty ones), so a copy of the store skips them.
class StoreMembersAside {
 public:
  StoreMembersAside(AppStore& store, const std::vector<size_t>& fields);
  ~StoreMembersAside();
  StoreMembersAside(const StoreMembersAside&) = delete;
  StoreMembersAside& operator=(const StoreMembersAside&) = delete;

 private:
  struct Use;
  AppStore& store_;
  std::unique_ptr<SpareStore<Use>> aside_;
  const std::vector<size_t>& fields_;
};

// The skeleton of the copy the writer made (its held lists empty, its
// unchanged kept members, `unchanged`, left out): every other kept member
// is turned into text and kept in `held`, its value moved there from the
// copy.
// A member with a stretch in `stretches` holds only that stretch's elements
// in the copy, and only they are turned into text.
StoreTextSkeleton serialize_store_skeleton(AppStore& store_without_held_lists, StoreListTexts& held,
                                           const std::vector<size_t>& unchanged,
                                           const KeptListStretches& stretches = {});

// What the disk holds once the pieces of `skeleton` and the held texts are
// written (the kept members' previous texts are let go).
HeldListsOnDisk held_lists_on_disk(StoreTextSkeleton skeleton, StoreListTexts& held);

// The change from what `held.on_disk` says the disk holds to the pieces of
// `skeleton` and the held texts: the text's lengths before and after and
// the stretches that turn one into the other (the skeleton's compared part
// by part, each held list's from the elements its changes lie between, and
// those alone turned into bytes, kept in `bytes`, where the stretches
// point, as into `skeleton`: `out` is not to be moved). False when
// `held.on_disk` is not set or does not fit the held texts.
struct StoreTextChange {
  size_t base_length = 0;
  size_t result_length = 0;
  std::vector<StoreTextHunk> hunks;
  std::array<std::string, kHeldListCount> bytes;
  std::deque<std::string> member_bytes;
};
bool store_pieces_change(const StoreTextSkeleton& skeleton, const StoreListTexts& held, StoreTextChange& out);

// The store text as pieces: the skeleton with the held texts' arrays in
// place of its "[]"s. The pieces point into both.
std::vector<std::string_view> store_text_pieces(const StoreTextSkeleton& skeleton, const StoreListTexts& held);

// True when the store's reader takes the text of these pieces (the check of
// json_text_readable_depth, from the skeleton and the held depths).
bool store_pieces_readable_depth(const StoreTextSkeleton& skeleton, const StoreListTexts& held);

// What identifies the bytes of those pieces for the written-file record
// (helpers/written_file_digests.h): the skeleton and the generations of the
// held texts, never equal to any store text itself.
std::string store_pieces_identity(const StoreTextSkeleton& skeleton, const StoreListTexts& held);

}  // namespace zarvo
