// The held texts of the store's long lists and the store text around them.
#include "app_state/store_list_texts.h"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <set>

#include "app_state/app_store.h"
#include "app_state/spare_store.h"
#include "app_state/store_save.h"
#include "json/json_depth.h"
#include "json/json_reader.h"
#include "json/pretty_array_pieces.h"
#include "records/record_nesting.h"

namespace zarvo {

const std::array<std::string_view, kHeldListCount> kHeldListKeys{"agentRuns", "agentRunEvents", "agentRunLogs",
                                                                 "memories", "memoryHistory"};

namespace {

// Element texts are measured up to the reader's budget and a little past it:
// a deeper one is refused whatever its exact depth.
constexpr size_t kMeasuredNesting = static_cast<size_t>(JsonReader::kDepthBudget) + 1;
static_assert(kMeasuredNesting < 256);

// The store object and the list's array hold each element.
constexpr size_t kElementDepth = 2;

// An account that leaves more elements of one list to be turned into text
// than this is not followed: the whole list costs about as much.
constexpr size_t kMostChangedElements = 4096;

template <class R>
std::string element_text(const R& record) {
  std::string out;
  write_record_text(out, record, static_cast<int>(kElementDepth));
  return out;
}

// The list whole; false when a record nests too deeply to copy.
template <class T>
bool take_whole(ListTaken<T>& taken, const std::vector<T>& list) {
  if (deepest_json_member(list) > kMaxStoredJsonNesting) return false;
  taken = ListTaken<T>{};
  taken.whole = true;
  taken.count = list.size();
  taken.records.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) taken.records.emplace_back(i, list[i]);
  return true;
}

// The record at `position`; false when it nests too deeply to copy.
template <class T, class L>
bool take_record(ListTaken<T>& taken, const L& list, size_t position) {
  if (deepest_json_member(list[position]) > kMaxStoredJsonNesting) return false;
  taken.records.emplace_back(position, list[position]);
  return true;
}

// ---- The memory group: its account names changed memories and where the
// appended history starts.

// True when the account covers every difference between the held texts and
// the lists: it starts where they end, neither list is shorter than they
// are, and every memory past their length is one it names. (History
// entries are taken from where the account's start, or the held texts',
// whichever comes first.)
bool memory_account_fits(const MemoryListAccount& account, const StoreListTexts& held, const AppStore& store) {
  const HeldElementTexts& memories_held = held.lists[kHeldMemories];
  if (held.generations[kMemoryGroup] == 0 || account.from != held.generations[kMemoryGroup]) return false;
  const size_t memories = store.memories.size();
  if (memories < memories_held.size() || store.memory_history.size() < held.lists[kHeldMemoryHistory].size())
    return false;
  if (!account.memories.empty() && *account.memories.rbegin() >= memories) return false;
  for (size_t i = memories_held.size(); i < memories; ++i)
    if (!account.memories.count(i)) return false;
  return true;
}

bool take_memory_group(AppStore& store, const StoreListTexts& held, StoreListsTaken& taken) {
  const uint64_t generation = memory_lists_generation(store);
  std::optional<MemoryListAccount> account = take_memory_list_account(store);
  taken.generations[kMemoryGroup] = generation;
  taken.memories.count = store.memories.size();
  taken.history.count = store.memory_history.size();
  if (held.generations[kMemoryGroup] == generation) return true;
  if (!account || !memory_account_fits(*account, held, store))
    return take_whole(taken.memories, store.memories) && take_whole(taken.history, store.memory_history);
  for (size_t position : account->memories)
    if (!take_record(taken.memories, store.memories, position)) return false;
  for (size_t i = std::min(account->history_from, held.lists[kHeldMemoryHistory].size());
       i < store.memory_history.size(); ++i)
    if (!take_record(taken.history, store.memory_history, i)) return false;
  return true;
}

// ---- The agent run group: its account is the ordered changes of its lists.

// One list followed through the account from the held texts: its length,
// the steps that moved its elements, and the positions (in the list as it
// is now) whose texts the held ones lack.
struct FollowedList {
  size_t size = 0;
  std::vector<ListChange> steps;
  std::set<size_t> changed;
};

// Follows the account over the held lengths; false when a change does not
// fit the list it names (so the account cannot be what happened to the held
// texts) or leaves too much to follow.
template <size_t N>
bool follow_account(const ListChangeAccount& account, std::array<FollowedList, N>& lists) {
  for (const ListChange& change : account.changes) {
    if (change.list >= lists.size()) return false;
    FollowedList& list = lists[change.list];
    switch (change.kind) {
      case ListChangeKind::set:
        if (change.position >= list.size) return false;
        list.changed.insert(change.position);
        break;
      case ListChangeKind::append:
        if (change.position != list.size) return false;
        list.changed.insert(list.size);
        ++list.size;
        list.steps.push_back(change);
        break;
      case ListChangeKind::insert: {
        if (change.position > list.size) return false;
        // Every changed position from the inserted one on moves up by one.
        std::set<size_t> moved;
        for (size_t at : list.changed) moved.insert(moved.end(), at < change.position ? at : at + 1);
        moved.insert(change.position);
        list.changed = std::move(moved);
        ++list.size;
        list.steps.push_back(change);
        break;
      }
      case ListChangeKind::erase: {
        if (change.position >= list.size) return false;
        // Every changed position after the erased one moves down by one.
        std::set<size_t> moved;
        for (size_t at : list.changed) {
          if (at < change.position) moved.insert(moved.end(), at);
          if (at > change.position) moved.insert(moved.end(), at - 1);
        }
        list.changed = std::move(moved);
        --list.size;
        list.steps.push_back(change);
        break;
      }
    }
    if (list.changed.size() > kMostChangedElements) return false;
  }
  return true;
}

template <class T>
bool take_followed(ListTaken<T>& taken, const std::vector<T>& list, FollowedList& followed) {
  taken.steps = std::move(followed.steps);
  for (size_t position : followed.changed)
    if (!take_record(taken, list, position)) return false;
  return true;
}

bool take_agent_run_group(AppStore& store, const StoreListTexts& held, StoreListsTaken& taken) {
  const uint64_t generation = store.agent_run_generation.value();
  std::optional<ListChangeAccount> account = store.agent_run_generation.take_account();
  taken.generations[kAgentRunGroup] = generation;
  taken.runs.count = store.agent_runs.size();
  taken.events.count = store.agent_run_events.size();
  taken.logs.count = store.agent_run_logs.size();
  auto whole = [&] {
    return take_whole(taken.runs, store.agent_runs) && take_whole(taken.events, store.agent_run_events) &&
           take_whole(taken.logs, store.agent_run_logs);
  };
  const uint64_t held_generation = held.generations[kAgentRunGroup];
  std::array<FollowedList, 3> lists;
  lists[kAgentRunsList].size = held.lists[kHeldAgentRuns].size();
  lists[kAgentRunEventsList].size = held.lists[kHeldAgentRunEvents].size();
  lists[kAgentRunLogsList].size = held.lists[kHeldAgentRunLogs].size();
  // A list whose length is not the one followed was changed past every
  // generation (reached as a member, not through an accessor): whole.
  auto lengths_agree = [&] {
    return lists[kAgentRunsList].size == store.agent_runs.size() &&
           lists[kAgentRunEventsList].size == store.agent_run_events.size() &&
           lists[kAgentRunLogsList].size == store.agent_run_logs.size();
  };
  if (held_generation != 0 && held_generation == generation) return lengths_agree() || whole();
  if (held_generation == 0 || !account || account->from != held_generation || !follow_account(*account, lists) ||
      !lengths_agree())
    return whole();
  return take_followed(taken.runs, store.agent_runs, lists[kAgentRunsList]) &&
         take_followed(taken.events, store.agent_run_events, lists[kAgentRunEventsList]) &&
         take_followed(taken.logs, store.agent_run_logs, lists[kAgentRunLogsList]);
}

template <class T>
size_t apply_list_taken(HeldElementTexts& held, ListTaken<T>& taken) {
  if (taken.whole) held.clear();
  for (const ListChange& step : taken.steps) {
    if (step.kind == ListChangeKind::append) held.resize(held.size() + 1);
    if (step.kind == ListChangeKind::insert) held.insert(step.position);
    if (step.kind == ListChangeKind::erase) held.erase(step.position);
  }
  held.resize(taken.count);
  for (auto& [position, record] : taken.records) held.set(position, element_text(record));
  return taken.records.size();
}

// The pretty layout of a held list's array inside the store object.
const PrettyArrayLayout& held_array_layout() {
  static const PrettyArrayLayout layout(static_cast<int>(kElementDepth) - 1);
  return layout;
}

// That of the runner state's tasks, one level further in.
const PrettyArrayLayout& runner_tasks_layout() {
  static const PrettyArrayLayout layout(static_cast<int>(kElementDepth));
  return layout;
}

size_t held_array_bytes(const HeldElementTexts& list, const PrettyArrayLayout& layout = held_array_layout()) {
  if (list.size() == 0) return 2;  // "[]"
  return layout.first.size() + list.bytes() + (list.size() - 1) * layout.between.size() + layout.last.size();
}

// Where the text of element `position` starts in its array's text.
size_t element_start(const HeldElementTexts& list, size_t position,
                     const PrettyArrayLayout& layout = held_array_layout()) {
  return layout.first.size() + list.bytes_before(position) + position * layout.between.size();
}

// The elements a pass leaves as they were at each end of a list of `count`
// held texts: the first `kept_front` and the last `kept_back`, in the list
// as it was and as it is.
struct KeptEnds {
  size_t kept_front = 0;
  size_t kept_back = 0;
};

template <class T>
KeptEnds kept_ends(const ListTaken<T>& taken, size_t count) {
  if (taken.whole) return {0, 0};
  size_t size = count;
  size_t front = count;
  size_t back = count;
  for (const ListChange& step : taken.steps) {
    if (step.kind == ListChangeKind::append) {
      front = std::min(front, size);
      back = 0;
      ++size;
    } else if (step.kind == ListChangeKind::insert && step.position <= size) {
      front = std::min(front, step.position);
      back = std::min(back, size - step.position);
      ++size;
    } else if (step.kind == ListChangeKind::erase && step.position < size) {
      front = std::min(front, step.position);
      back = std::min(back, size - 1 - step.position);
      --size;
    }
  }
  if (taken.count != size) {
    front = std::min(front, std::min(size, taken.count));
    back = 0;
    size = taken.count;
  }
  for (const auto& entry : taken.records) {
    const size_t position = entry.first;
    if (position >= size) return {0, 0};
    front = std::min(front, position);
    back = std::min(back, size - 1 - position);
  }
  return {front, back};
}

// One element moved, in a list that held `count` elements before.
struct ElementMoved {
  ListElementMove way = ListElementMove::none;
  size_t count = 0;
};

// How the list of `count` elements changed when it went through one move
// of an element and nothing else: its erase, then its insert elsewhere,
// the moved one the only record taken.
template <class T>
ElementMoved one_element_moved(const ListTaken<T>& taken, size_t count) {
  if (taken.whole || taken.count != count || taken.steps.size() != 2) return {};
  const ListChange& erase = taken.steps[0];
  const ListChange& insert = taken.steps[1];
  if (erase.kind != ListChangeKind::erase || insert.kind != ListChangeKind::insert) return {};
  if (erase.position >= count || insert.position >= count || insert.position == erase.position) return {};
  for (const auto& entry : taken.records)
    if (entry.first != insert.position) return {};
  return {insert.position < erase.position ? ListElementMove::to_front : ListElementMove::to_back, count};
}

template <class T>
size_t apply_list_taken(StoreListTexts& held, HeldStoreList list, ListTaken<T>& taken) {
  if (held.on_disk) {
    const KeptEnds kept = kept_ends(taken, held.lists[list].size());
    held.on_disk->kept_front[list] = std::min(held.on_disk->kept_front[list], kept.kept_front);
    held.on_disk->kept_back[list] = std::min(held.on_disk->kept_back[list], kept.kept_back);
  }
  return apply_list_taken(held.lists[list], taken);
}

// The stretch of a held list's array text between the elements it shares
// with the disk at its front (`front` of them) and at its back (`back`):
// where it starts and ends, and its bytes.
struct ArrayStretch {
  size_t from = 0;
  size_t to = 0;
  std::string bytes;
};
ArrayStretch changed_array_stretch(const HeldElementTexts& list, size_t front, size_t back,
                                   const PrettyArrayLayout& layout = held_array_layout()) {
  const size_t count = list.size();
  ArrayStretch out;
  if (count == 0) {
    out.to = 2;
    out.bytes = "[]";
    return out;
  }
  const size_t end = count - back;
  // A separator stands before every element: the opening before the first.
  auto separator = [&](size_t k) -> const std::string& { return k == 0 ? layout.first : layout.between; };
  size_t length = 0;
  for (size_t k = front; k < end; ++k) length += separator(k).size() + list.texts()[k].size();
  out.bytes.reserve(length + layout.between.size() + layout.last.size());
  // After the last shared element at the front (its separator belongs to
  // the stretch), else from the array's start.
  out.from = front == 0 ? 0 : element_start(list, front, layout) - layout.between.size();
  for (size_t k = front; k < end; ++k) {
    out.bytes += separator(k);
    out.bytes += list.texts()[k];
  }
  if (back == 0) {
    out.bytes += layout.last;
  } else {
    // Up to the first shared element at the back, its separator included.
    out.bytes += separator(end);
  }
  out.to = out.from + out.bytes.size();
  return out;
}

}  // namespace

void HeldElementTexts::clear() {
  texts_.clear();
  bytes_ = 0;
  nesting_.clear();
  count_by_nesting_.fill(0);
  deepest_ = 0;
}

void HeldElementTexts::count_nesting(size_t nesting) {
  ++count_by_nesting_[nesting];
  deepest_ = std::max(deepest_, nesting);
}

void HeldElementTexts::uncount_nesting(size_t nesting) {
  --count_by_nesting_[nesting];
  while (deepest_ > 0 && count_by_nesting_[deepest_] == 0) --deepest_;
}

void HeldElementTexts::resize(size_t count) {
  for (size_t i = count; i < nesting_.size(); ++i) {
    uncount_nesting(nesting_[i]);
    bytes_ -= texts_[i].size();
  }
  for (size_t i = nesting_.size(); i < count; ++i) count_nesting(0);
  texts_.resize(count);
  nesting_.resize(count, 0);
}

void HeldElementTexts::erase(size_t position) {
  uncount_nesting(nesting_.at(position));
  bytes_ -= texts_[position].size();
  texts_.erase(texts_.begin() + static_cast<std::ptrdiff_t>(position));
  nesting_.erase(nesting_.begin() + static_cast<std::ptrdiff_t>(position));
}

void HeldElementTexts::insert(size_t position) {
  count_nesting(0);
  texts_.insert(texts_.begin() + static_cast<std::ptrdiff_t>(position), std::string());
  nesting_.insert(nesting_.begin() + static_cast<std::ptrdiff_t>(position), 0);
}

void HeldElementTexts::set(size_t position, std::string text) {
  const size_t nesting = std::min(json_text_nesting(text, kMeasuredNesting), kMeasuredNesting);
  uncount_nesting(nesting_.at(position));
  count_nesting(nesting);
  nesting_[position] = static_cast<uint8_t>(nesting);
  bytes_ = bytes_ - texts_[position].size() + text.size();
  texts_[position] = std::move(text);
}

void HeldElementTexts::splice(size_t from, size_t removed, std::vector<std::string> texts) {
  for (size_t i = from; i < from + removed; ++i) {
    uncount_nesting(nesting_.at(i));
    bytes_ -= texts_[i].size();
  }
  const auto at = static_cast<std::ptrdiff_t>(from);
  texts_.erase(texts_.begin() + at, texts_.begin() + at + static_cast<std::ptrdiff_t>(removed));
  nesting_.erase(nesting_.begin() + at, nesting_.begin() + at + static_cast<std::ptrdiff_t>(removed));
  std::vector<uint8_t> depths;
  depths.reserve(texts.size());
  for (const std::string& text : texts) {
    const size_t nesting = std::min(json_text_nesting(text, kMeasuredNesting), kMeasuredNesting);
    count_nesting(nesting);
    bytes_ += text.size();
    depths.push_back(static_cast<uint8_t>(nesting));
  }
  texts_.insert(texts_.begin() + at, std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  nesting_.insert(nesting_.begin() + at, depths.begin(), depths.end());
}

size_t HeldElementTexts::bytes_before(size_t position) const {
  position = std::min(position, texts_.size());
  size_t sum = 0;
  if (position <= texts_.size() / 2) {
    for (size_t i = 0; i < position; ++i) sum += texts_[i].size();
    return sum;
  }
  for (size_t i = position; i < texts_.size(); ++i) sum += texts_[i].size();
  return bytes_ - sum;
}

std::optional<StoreListsTaken> take_store_lists_for_save(AppStore& store, const StoreListTexts& held) {
  StoreListsTaken taken;
  // Both accounts are taken whatever the first finds, so neither outlives
  // the texts it was kept for.
  const bool runs = take_agent_run_group(store, held, taken);
  const bool memories = take_memory_group(store, held, taken);
  if (!runs || !memories) return std::nullopt;
  return taken;
}

void apply_store_lists_taken(StoreListTexts& held, StoreListsTaken taken) {
  held.generations.fill(0);
  size_t made = 0;
  made += apply_list_taken(held, kHeldAgentRuns, taken.runs);
  made += apply_list_taken(held, kHeldAgentRunEvents, taken.events);
  made += apply_list_taken(held, kHeldAgentRunLogs, taken.logs);
  made += apply_list_taken(held, kHeldMemories, taken.memories);
  made += apply_list_taken(held, kHeldMemoryHistory, taken.history);
  held.generations = taken.generations;
  held.texts_made.fetch_add(made);
}

namespace {

// The store fields the writer keeps no text of: the settings (a save seals
// and scrubs them in its copy), the chat sessions' lists (their files are
// written beside), the held lists, the debug log (never written) and the
// small values.
constexpr std::array<std::string_view, 16> kUnkeptKeys{
    "settings",           "activeSpaceId",         "chatSessions",
    "chatMessages",       "sessionContextRecords", "sessionTranscriptRecords",
    "sessionCheckpoints", "sessionToolResults",    "agentRuns",
    "agentRunEvents",     "agentRunLogs",          "debugLogs",
    "memories",           "memoryHistory",         "legacyImportedAt",
    "legacyImportSource"};

const std::vector<bool>& kept_fields() {
  static const std::vector<bool> kept = [] {
    std::vector<bool> out;
    for_each_field<AppStore>([&](const auto& f, size_t index) {
      if (out.size() <= index) out.resize(index + 1, false);
      out[index] = std::find(kUnkeptKeys.begin(), kUnkeptKeys.end(), std::string_view(f.key)) == kUnkeptKeys.end();
    });
    return out;
  }();
  return kept;
}

std::atomic<uint64_t>& member_text_serials() {
  static std::atomic<uint64_t> serial{0};
  return serial;
}

bool holds_field(const std::vector<size_t>& fields, size_t index) {
  return std::binary_search(fields.begin(), fields.end(), index);
}

// The disk's share of a kept list narrows to the elements still equal at
// its front and back. `moved`: the change was one element moved; the
// disk's share keeps that when it was the whole list until now.
void narrow_disk_share(StoreListTexts& held, size_t field, size_t front, size_t back, ElementMoved moved = {}) {
  if (!held.on_disk) return;
  size_t member = 0;
  for (const StoreTextSlot& slot : held.on_disk->skeleton.slots) {
    if (slot.held >= 0) continue;
    if (slot.field == field && member < held.on_disk->members.size()) {
      KeptMemberOnDisk& disk = held.on_disk->members[member];
      const bool whole = disk.kept_front >= moved.count && disk.kept_back >= moved.count;
      disk.moved = whole ? moved.way : ListElementMove::none;
      disk.kept_front = std::min(disk.kept_front, front);
      disk.kept_back = std::min(disk.kept_back, back);
    }
    ++member;
  }
}

constexpr size_t kEmptyText = 2;  // "[]"

// A list of records: kept as its elements' texts.
template <class T>
struct RecordListOf : std::false_type {};
template <class T>
struct RecordListOf<std::vector<T>> : std::bool_constant<RecordKind<T>> {};
template <class T>
struct RecordListOf<BoxedList<T>> : std::bool_constant<RecordKind<T>> {};
template <class T>
constexpr bool kRecordList = RecordListOf<T>::value;

// How many elements `now` shares with `before` at its front, and then at
// its back.
template <class L>
KeptListStretch shared_ends(const L& now, const L& before) {
  KeptListStretch ends;
  const size_t limit = std::min(now.size(), before.size());
  while (ends.front < limit && now[ends.front] == before[ends.front]) ++ends.front;
  while (ends.back < limit - ends.front && now[now.size() - 1 - ends.back] == before[before.size() - 1 - ends.back])
    ++ends.back;
  return ends;
}

// The kept elements of a list member after it changed from `before` (the
// value its texts were made of) to `now`: the elements equal at its front
// and back keep their texts, those between are turned into text; `now`
// then moves to `before`. The disk's share of the list narrows to them.
template <class L>
void remake_kept_list(StoreListTexts& held, size_t field, L& now, L& before) {
  KeptMemberText& kept = held.members.texts[field];
  const bool whole = kept.serial == 0 || !kept.is_list || kept.elements.size() != before.size();
  KeptListStretch ends;
  if (whole) kept.elements.clear();
  else ends = shared_ends(now, before);
  const size_t front = ends.front;
  const size_t back = ends.back;
  std::vector<std::string> texts;
  texts.reserve(now.size() - front - back);
  for (size_t i = front; i < now.size() - back; ++i) texts.push_back(element_text(now[i]));
  held.member_texts_made.fetch_add(texts.size());
  kept.elements.splice(front, kept.elements.size() - front - back, std::move(texts));
  kept.is_list = true;
  kept.text.clear();
  kept.serial = member_text_serials().fetch_add(1) + 1;
  narrow_disk_share(held, field, front, back);
  before = std::move(now);
}

// The same when only the stretch between `front` and `back` changed:
// `middle` holds its elements as they stand now.
template <class L>
void splice_kept_list(StoreListTexts& held, size_t field, L& middle, L& before, KeptListStretch stretch) {
  KeptMemberText& kept = held.members.texts[field];
  std::vector<std::string> texts;
  texts.reserve(middle.size());
  for (const auto& element : middle) texts.push_back(element_text(element));
  held.member_texts_made.fetch_add(texts.size());
  kept.elements.splice(stretch.front, kept.elements.size() - stretch.front - stretch.back, std::move(texts));
  kept.serial = member_text_serials().fetch_add(1) + 1;
  narrow_disk_share(held, field, stretch.front, stretch.back);
  const auto from = before.begin() + static_cast<std::ptrdiff_t>(stretch.front);
  const auto to = before.end() - static_cast<std::ptrdiff_t>(stretch.back);
  const auto at = before.erase(from, to);
  before.insert(at, std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
  middle.clear();
}

// The pieces of the runner state's tasks' array, over its kept texts.
std::vector<std::string_view> runner_state_array_pieces(const KeptMemberText& member) {
  std::vector<std::string_view> pieces;
  append_pretty_array_pieces(pieces, runner_tasks_layout(), member.elements.texts(),
                             [](const std::string& element) { return std::string_view(element); });
  return pieces;
}

// A kept member's text length.
size_t kept_member_bytes(const KeptMemberText& member) {
  if (member.has_list)
    return member.text.size() - kEmptyText + held_array_bytes(member.elements, runner_tasks_layout());
  return member.is_list ? held_array_bytes(member.elements) : member.text.size();
}

// The runner state's text made again after it changed from `before` (the
// value its kept text was made of) to `now`, its tasks apart: the tasks
// equal at the front and back keep their texts, those between are turned
// into text, and the rest of the record is written whole with the tasks'
// array as "[]". False (nothing changed) when that "[]" is not found once
// where the record's own member stands; the caller then writes it whole.
// `write_frame` writes the record at depth 1.
template <class WriteFrame>
bool remake_runner_state(StoreListTexts& held, size_t field, TorvaneStateRecord& now, TorvaneStateRecord& before,
                         WriteFrame&& write_frame) {
  std::vector<TorvaneScheduledTaskRecord> tasks = std::move(now.scheduled_tasks);
  now.scheduled_tasks.clear();
  std::string frame;
  write_frame(frame);
  now.scheduled_tasks = std::move(tasks);
  // The record's own members stand one level in (a nested object's deeper,
  // and no string holds a raw line break).
  static const std::string key = "\n    \"scheduledTasks\": ";
  const size_t found = frame.find(key);
  if (found == std::string::npos || frame.find(key, found + 1) != std::string::npos ||
      frame.compare(found + key.size(), kEmptyText, "[]") != 0)
    return false;
  KeptMemberText& kept = held.members.texts[field];
  const std::vector<TorvaneScheduledTaskRecord>& was = before.scheduled_tasks;
  const std::vector<TorvaneScheduledTaskRecord>& is = now.scheduled_tasks;
  const bool whole = kept.serial == 0 || !kept.has_list || kept.elements.size() != was.size();
  KeptListStretch ends;
  if (whole) kept.elements.clear();
  else ends = shared_ends(is, was);
  const size_t front = ends.front;
  const size_t back = ends.back;
  std::vector<std::string> texts;
  texts.reserve(is.size() - front - back);
  for (size_t i = front; i < is.size() - back; ++i) {
    std::string text;
    write_record_text(text, is[i], static_cast<int>(kElementDepth) + 1);
    texts.push_back(std::move(text));
  }
  held.runner_task_texts_made.fetch_add(texts.size());
  kept.elements.splice(front, kept.elements.size() - front - back, std::move(texts));
  kept.is_list = false;
  kept.has_list = true;
  kept.list_at = found + key.size();
  kept.nesting = std::min(json_text_nesting(frame, kMeasuredNesting), kMeasuredNesting);
  kept.text = std::move(frame);
  kept.previous_text.clear();
  kept.previous_serial = 0;
  kept.serial = member_text_serials().fetch_add(1) + 1;
  narrow_disk_share(held, field, front, back);
  before = std::move(now);
  return true;
}

}  // namespace

bool store_member_kept(size_t field) {
  const std::vector<bool>& kept = kept_fields();
  return field < kept.size() && kept[field];
}

namespace {

template <class T>
bool same_lengths(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size();
}
template <class T>
bool same_lengths(const BoxedList<T>& a, const BoxedList<T>& b) {
  return a.size() == b.size();
}
bool same_lengths(const TorvaneStateRecord& a, const TorvaneStateRecord& b) {
  return a.scheduled_tasks.size() == b.scheduled_tasks.size() && a.long_cycle_tasks.size() == b.long_cycle_tasks.size();
}
template <class T>
bool same_lengths(const T&, const T&) {
  return true;
}


// True for a kept list whose kept texts are its kept value's elements (as
// remake_kept_list requires to keep any of them).
template <class T>
bool stretch_can_be_found(const T&, const T& before, const KeptMemberText& kept) {
  if constexpr (kRecordList<T>) return kept.serial != 0 && kept.is_list && kept.elements.size() == before.size();
  else return false;
}

}  // namespace

uint64_t kept_member_generation(const AppStore& store, size_t field) {
  static const size_t runner = app_store_field_index("torvaneState");
  static const size_t definitions = app_store_field_index("torvaneJobDefinitions");
  static const size_t executions = app_store_field_index("torvaneJobExecutions");
  static const size_t cli_executions = app_store_field_index("cliExecutions");
  static const size_t cli_environments = app_store_field_index("cliEnvironments");
  static const size_t collab_tasks = app_store_field_index("collabTasks");
  static const size_t review_dockets = app_store_field_index("reviewDockets");
  static const size_t review_decisions = app_store_field_index("reviewDecisions");
  if (field == runner) return store.torvane_state_generation.value();
  if (field == definitions) return store.job_definition_generation.value();
  if (field == executions) return store.job_execution_generation.value();
  if (field == cli_executions) return store.cli_execution_generation.value();
  if (field == cli_environments) return store.cli_environment_generation.value();
  if (field == collab_tasks) return store.collab_task_generation.value();
  if (field == review_dockets) return store.review_docket_generation.value();
  if (field == review_decisions) return store.review_decision_generation.value();
  return 0;
}

void note_kept_member_generations(StoreListTexts& held, const std::map<size_t, uint64_t>& generations) {
  for (auto& [field, kept] : held.members.texts) {
    auto it = generations.find(field);
    kept.generation = it == generations.end() ? 0 : it->second;
  }
}

std::vector<size_t> unchanged_kept_members(const AppStore& store, const StoreListTexts& held) {
  std::vector<size_t> out;
  if (!held.members.values) return out;
  const AppStore& values = *held.members.values;
  for_each_field<AppStore>([&](const auto& f, size_t index) {
    if (!store_member_kept(index)) return;
    auto kept = held.members.texts.find(index);
    if (kept == held.members.texts.end()) return;
    // A member no changeable access reached since its kept value was taken.
    // A list grown or shortened behind its accessor is still seen by its
    // length.
    const uint64_t generation = kept_member_generation(store, index);
    if (generation != 0 && kept->second.generation == generation &&
        same_lengths(store.*(f.member), values.*(f.member))) {
      out.push_back(index);
      return;
    }
    // A list that can be held by its stretch is compared once, by
    // kept_list_stretches; the runner state held with its tasks apart by
    // the remake (which compares its tasks from both ends), unless its
    // changes told of themselves.
    if (stretch_can_be_found(store.*(f.member), values.*(f.member), kept->second)) return;
    if (kept->second.has_list) return;
    if (store.*(f.member) == values.*(f.member)) out.push_back(index);
  });
  return out;
}

KeptListStretches kept_list_stretches(const AppStore& store, const StoreListTexts& held,
                                      std::vector<size_t>& unchanged) {
  KeptListStretches out;
  if (!held.members.values) return out;
  const AppStore& values = *held.members.values;
  for_each_field<AppStore>([&](const auto& f, size_t index) {
    using T = typename std::decay_t<decltype(f)>::Type;
    if constexpr (kRecordList<T>) {
      if (!store_member_kept(index) || holds_field(unchanged, index)) return;
      auto kept = held.members.texts.find(index);
      if (kept == held.members.texts.end()) return;
      const auto& now = store.*(f.member);
      const auto& before = values.*(f.member);
      // As remake_kept_list: a member held whole again is copied whole.
      if (!stretch_can_be_found(now, before, kept->second)) return;
      const KeptListStretch stretch = shared_ends(now, before);
      const size_t compared = std::min(stretch.front + stretch.back + 1, std::min(now.size(), before.size()));
      held.member_records_compared.fetch_add(compared);
      if (now.size() == before.size() && stretch.front == now.size())
        unchanged.insert(std::upper_bound(unchanged.begin(), unchanged.end(), index), index);
      else out.emplace(index, stretch);
    }
  });
  return out;
}

bool copy_kept_list_stretches(const AppStore& store, AppStore& copy, const KeptListStretches& stretches,
                              size_t most_nesting) {
  bool fits = true;
  for_each_field<AppStore>([&](const auto& f, size_t index) {
    using T = typename std::decay_t<decltype(f)>::Type;
    if constexpr (kRecordList<T>) {
      auto it = stretches.find(index);
      if (it == stretches.end() || !fits) return;
      const auto& now = store.*(f.member);
      const auto from = now.begin() + static_cast<std::ptrdiff_t>(it->second.front);
      const auto to = now.end() - static_cast<std::ptrdiff_t>(it->second.back);
      for (auto e = from; e != to; ++e)
        if (deepest_json_member(*e) > most_nesting) fits = false;
      if (fits) copy.*(f.member) = T(from, to);
    }
  });
  return fits;
}

StoreMembersAside::StoreMembersAside(AppStore& store, const std::vector<size_t>& fields)
    : store_(store), fields_(fields) {
  if (fields_.empty()) return;
  // The spare store's defaults stand in the store while its own values are
  // aside; the destructor swaps them back, leaving the spare as it was.
  aside_ = std::make_unique<SpareStore<Use>>();
  for_each_field<AppStore>([&](const auto& f, size_t index) {
    if (holds_field(fields_, index)) std::swap(store_.*(f.member), aside_->get().*(f.member));
  });
}

StoreMembersAside::~StoreMembersAside() {
  if (!aside_) return;
  for_each_field<AppStore>([&](const auto& f, size_t index) {
    if (holds_field(fields_, index)) std::swap(store_.*(f.member), aside_->get().*(f.member));
  });
}

StoreTextSkeleton serialize_store_skeleton(AppStore& store, StoreListTexts& held, const std::vector<size_t>& unchanged,
                                           const KeptListStretches& stretches) {
  using C = Codec<AppStore>;
  [[maybe_unused]] static const std::array<size_t, kHeldListCount> fields = [] {
    std::array<size_t, kHeldListCount> out{};
    for (size_t i = 0; i < kHeldListCount; ++i) out[i] = app_store_field_index(kHeldListKeys[i]);
    return out;
  }();
  if (!held.members.values) held.members.values = std::make_shared<AppStore>();
  StoreTextSkeleton out;
  std::string& text = out.text;
  text.push_back('{');
  bool any = false;
  // The store's own writer (Codec<AppStore>::write_text), marking where the
  // held lists' and the kept members' values stand.
  for_each_field<AppStore>([&](const auto& f, size_t index) {
    if (C::omitted(f, store)) return;
    if (any) text.push_back(',');
    any = true;
    write_json_newline_indent(text, 1);
    write_json_string(text, f.key);
    text += ": ";
    for (size_t i = 0; i < kHeldListCount; ++i)
      if (index == fields[i]) {
        out.at[i] = text.size();
        out.slots.push_back(StoreTextSlot{text.size(), static_cast<int>(i), index});
      }
    if (!store_member_kept(index)) {
      C::write_field_text(text, f, store, 1);
      return;
    }
    using T = typename std::decay_t<decltype(f)>::Type;
    if constexpr (kRecordList<T>) {
      auto& before = held.members.values.get()->*(f.member);
      if (auto stretch = stretches.find(index); stretch != stretches.end()) {
        splice_kept_list(held, index, store.*(f.member), before, stretch->second);
      } else if (!holds_field(unchanged, index)) {
        remake_kept_list(held, index, store.*(f.member), before);
      }
      out.slots.push_back(StoreTextSlot{text.size(), -1, index});
      text += "[]";
      return;
    }
    if constexpr (std::is_same_v<T, TorvaneStateRecord>) {
      if (!holds_field(unchanged, index) &&
          remake_runner_state(held, index, store.*(f.member), held.members.values.get()->*(f.member),
                              [&](std::string& frame) { C::write_field_text(frame, f, store, 1); })) {
        out.slots.push_back(StoreTextSlot{text.size(), -1, index});
        text += "[]";
        return;
      }
    }
    if (!holds_field(unchanged, index)) {
      KeptMemberText made;
      C::write_field_text(made.text, f, store, 1);
      made.nesting = std::min(json_text_nesting(made.text, kMeasuredNesting), kMeasuredNesting);
      made.serial = member_text_serials().fetch_add(1) + 1;
      KeptMemberText& kept = held.members.texts[index];
      // The text the disk may hold stays beside the new one: the first one
      // made since the last write (not the frame of a record held with its
      // list apart).
      if (kept.has_list) {
        made.previous_serial = 0;
      } else if (kept.previous_serial == 0 && kept.serial != 0) {
        made.previous_text = std::move(kept.text);
        made.previous_serial = kept.serial;
      } else {
        made.previous_text = std::move(kept.previous_text);
        made.previous_serial = kept.previous_serial;
      }
      kept = std::move(made);
      held.members.values.get()->*(f.member) = std::move(store.*(f.member));
    }
    out.slots.push_back(StoreTextSlot{text.size(), -1, index});
    text += "[]";
  });
  if (any) write_json_newline_indent(text, 0);
  text.push_back('}');
  return out;
}

HeldListsOnDisk held_lists_on_disk(StoreTextSkeleton skeleton, StoreListTexts& held) {
  for (auto& [field, member] : held.members.texts) {
    member.previous_text = std::string();
    member.previous_serial = 0;
  }
  HeldListsOnDisk out;
  out.skeleton = std::move(skeleton);
  for (size_t i = 0; i < kHeldListCount; ++i) {
    out.array_bytes[i] = held_array_bytes(held.lists[i]);
    out.kept_front[i] = out.kept_back[i] = held.lists[i].size();
  }
  for (const StoreTextSlot& slot : out.skeleton.slots) {
    if (slot.held >= 0) continue;
    const KeptMemberText& member = held.members.texts.at(slot.field);
    const size_t count = member.is_list || member.has_list ? member.elements.size() : 0;
    KeptMemberOnDisk disk{member.serial, kept_member_bytes(member), count, count};
    if (member.has_list) {
      disk.has_list = true;
      disk.frame = member.text;
      disk.list_at = member.list_at;
    }
    out.members.push_back(std::move(disk));
  }
  return out;
}

namespace {

// The two stretches of a kept list's array text (the disk's `old_bytes` of
// it at `base` of the old text) that one element moved makes (`moved`): the
// moved element's old text goes from where it stood, and its new text goes
// in where it went, with its separator. False, adding nothing, when the
// lengths do not fit that.
bool moved_element_hunks(const HeldElementTexts& list, const KeptMemberOnDisk& on_disk, size_t base, size_t old_bytes,
                         StoreTextChange& out) {
  const PrettyArrayLayout& layout = held_array_layout();
  const size_t count = list.size();
  if (on_disk.kept_front + on_disk.kept_back + 2 > count) return false;
  const bool to_front = on_disk.moved == ListElementMove::to_front;
  const size_t first = on_disk.kept_front;
  const size_t end = count - on_disk.kept_back;  // one past the stretch
  const size_t at = to_front ? first : end - 1;  // where the moved one stands now
  const size_t between = layout.between.size();
  const std::string& moved = list.texts()[at];
  const size_t now_bytes = held_array_bytes(list);
  // The length of the moved element's text on the disk.
  if (old_bytes + moved.size() < now_bytes) return false;
  const size_t gone = old_bytes + moved.size() - now_bytes;
  // Up to the stretch and past it, the disk's text and the new one agree
  // (past it, shifted by the two lengths' difference).
  const size_t stretch_start = element_start(list, first, layout);
  auto disk_start_after = [&](size_t& out_at) {
    if (on_disk.kept_back == 0) return false;
    const size_t next_now = element_start(list, end, layout);
    if (next_now + gone < moved.size()) return false;
    out_at = next_now + gone - moved.size();
    return true;
  };
  std::string added = moved + layout.between;
  size_t insert_at = 0, remove_at = 0, removed = gone + between;
  if (to_front) {
    // In before the disk's element at its new place; gone from behind the
    // elements it passed (its separator before it when it was the last).
    insert_at = stretch_start;
    size_t after = 0;
    if (disk_start_after(after)) {
      if (after < gone + between) return false;
      remove_at = after - gone - between;
    } else {
      if (old_bytes < layout.last.size() + gone + between) return false;
      remove_at = old_bytes - layout.last.size() - gone - between;
    }
  } else {
    // Gone from its old place, the start of the stretch; in after the
    // elements it passed (before the disk's next one, else before the
    // array's end with its separator before it).
    remove_at = stretch_start;
    if (!disk_start_after(insert_at)) {
      if (old_bytes < layout.last.size()) return false;
      insert_at = old_bytes - layout.last.size();
      added = layout.between + moved;
    }
  }
  if (remove_at + removed > old_bytes || insert_at > old_bytes) return false;
  if (to_front ? remove_at < insert_at : insert_at < remove_at + removed) return false;
  out.member_bytes.push_back(std::move(added));
  const StoreTextHunk insert{base + insert_at, 0, out.member_bytes.back()};
  const StoreTextHunk remove{base + remove_at, removed, std::string_view()};
  out.hunks.push_back(to_front ? insert : remove);
  out.hunks.push_back(to_front ? remove : insert);
  return true;
}

}  // namespace

bool store_pieces_change(const StoreTextSkeleton& skeleton, const StoreListTexts& held, StoreTextChange& out) {
  out = StoreTextChange{};
  if (!held.on_disk) return false;
  const HeldListsOnDisk& disk = *held.on_disk;
  if (disk.skeleton.slots.size() != skeleton.slots.size()) return false;
  const std::string_view old_text = disk.skeleton.text;
  const std::string_view new_text = skeleton.text;
  size_t old_from = 0;
  size_t new_from = 0;
  // Where the part being compared starts in the text the disk holds.
  size_t base = 0;
  auto skeleton_part = [&](size_t old_to, size_t new_to) {
    const std::string_view a = old_text.substr(old_from, old_to - old_from);
    const std::string_view b = new_text.substr(new_from, new_to - new_from);
    for (StoreTextHunk hunk : store_text_hunks(a, b)) {
      hunk.at += base;
      out.hunks.push_back(hunk);
    }
    base += a.size();
    out.result_length += b.size();
  };
  size_t member = 0;
  for (size_t k = 0; k < skeleton.slots.size(); ++k) {
    const StoreTextSlot& slot = skeleton.slots[k];
    const StoreTextSlot& old_slot = disk.skeleton.slots[k];
    if (slot.held != old_slot.held || slot.field != old_slot.field) return false;
    skeleton_part(old_slot.at, slot.at);
    old_from = old_slot.at + kEmptyText;
    new_from = slot.at + kEmptyText;
    if (slot.held < 0) {
      // A kept member: the disk's text unless it was made anew since.
      if (member >= disk.members.size()) return false;
      const KeptMemberOnDisk& on_disk = disk.members[member++];
      const size_t old_bytes = on_disk.bytes;
      const KeptMemberText& now = held.members.texts.at(slot.field);
      const size_t now_bytes = kept_member_bytes(now);
      if (now.serial != on_disk.serial && now.has_list && on_disk.has_list) {
        // A record with its list apart: the record's text before the list
        // and after it part by part, and the list's stretch between the
        // elements it shares with the disk.
        const size_t old_array = old_bytes - (on_disk.frame.size() - kEmptyText);
        const std::string_view old_frame = on_disk.frame;
        const std::string_view new_frame = now.text;
        add_store_text_hunk(out.hunks, base, old_frame.substr(0, on_disk.list_at), new_frame.substr(0, now.list_at));
        const size_t front = std::min(on_disk.kept_front, now.elements.size());
        const size_t back = std::min(on_disk.kept_back, now.elements.size() - front);
        ArrayStretch stretch = changed_array_stretch(now.elements, front, back, runner_tasks_layout());
        const size_t array_bytes = held_array_bytes(now.elements, runner_tasks_layout());
        const size_t after = array_bytes - stretch.to;
        if (after > old_array || stretch.from > old_array - after) return false;
        const bool same = front + back == now.elements.size() && array_bytes == old_array;
        out.member_bytes.push_back(std::move(stretch.bytes));
        if (!same)
          out.hunks.push_back(StoreTextHunk{base + on_disk.list_at + stretch.from, old_array - after - stretch.from,
                                            out.member_bytes.back()});
        add_store_text_hunk(out.hunks, base + on_disk.list_at + old_array,
                            old_frame.substr(on_disk.list_at + kEmptyText), new_frame.substr(now.list_at + kEmptyText));
      } else if (now.serial != on_disk.serial && now.has_list) {
        // The disk holds it otherwise: the whole member.
        std::string whole(now.text, 0, now.list_at);
        for (std::string_view piece : runner_state_array_pieces(now)) whole += piece;
        whole.append(now.text, now.list_at + kEmptyText);
        out.member_bytes.push_back(std::move(whole));
        out.hunks.push_back(StoreTextHunk{base, old_bytes, out.member_bytes.back()});
      } else if (now.serial != on_disk.serial && now.is_list && on_disk.moved != ListElementMove::none &&
                 moved_element_hunks(now.elements, on_disk, base, old_bytes, out)) {
        // A list of which one element moved: its text where it went, and
        // where it stood, only.
      } else if (now.serial != on_disk.serial && now.is_list) {
        // A list: the stretch between the elements it shares with the disk.
        const size_t front = std::min(on_disk.kept_front, now.elements.size());
        const size_t back = std::min(on_disk.kept_back, now.elements.size() - front);
        ArrayStretch stretch = changed_array_stretch(now.elements, front, back);
        const size_t after = now_bytes - stretch.to;
        if (after > old_bytes || stretch.from > old_bytes - after) return false;
        out.member_bytes.push_back(std::move(stretch.bytes));
        out.hunks.push_back(
            StoreTextHunk{base + stretch.from, old_bytes - after - stretch.from, out.member_bytes.back()});
      } else if (now.serial != on_disk.serial && now.previous_serial == on_disk.serial &&
                 now.previous_text.size() == old_bytes) {
        // Between its text on the disk and the new one, while the writer
        // still has the first; else the whole member.
        add_store_text_hunk(out.hunks, base, now.previous_text, now.text);
      } else if (now.serial != on_disk.serial) {
        out.hunks.push_back(StoreTextHunk{base, old_bytes, now.text});
      }
      base += old_bytes;
      out.result_length += now_bytes;
      continue;
    }
    const size_t i = static_cast<size_t>(slot.held);
    const HeldElementTexts& list = held.lists[i];
    const size_t array_bytes = held_array_bytes(list);
    // What the two share at each end is kept_front and kept_back elements.
    size_t front = std::min(disk.kept_front[i], list.size());
    size_t back = std::min(disk.kept_back[i], list.size() - front);
    ArrayStretch stretch = changed_array_stretch(list, front, back);
    // The same stretch of the disk's array ends as far from its end.
    const size_t after = array_bytes - stretch.to;
    if (after > disk.array_bytes[i] || stretch.from > disk.array_bytes[i] - after) return false;
    const size_t removed = disk.array_bytes[i] - after - stretch.from;
    out.bytes[i] = std::move(stretch.bytes);
    // A list whose elements all are the disk's, with as many bytes, is the
    // disk's: every element between would add at least its separator.
    const bool same = front + back == list.size() && array_bytes == disk.array_bytes[i];
    if (!same) out.hunks.push_back(StoreTextHunk{base + stretch.from, removed, out.bytes[i]});
    base += disk.array_bytes[i];
    out.result_length += array_bytes;
  }
  skeleton_part(old_text.size(), new_text.size());
  out.base_length = base;
  return true;
}

std::vector<std::string_view> store_text_pieces(const StoreTextSkeleton& skeleton, const StoreListTexts& held) {
  const PrettyArrayLayout& layout = held_array_layout();
  const std::string_view text = skeleton.text;
  size_t elements = 0;
  for (const HeldElementTexts& list : held.lists) elements += list.size();
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * skeleton.slots.size() + 1 + 2 * elements);
  auto as_view = [](const std::string& element) { return std::string_view(element); };
  size_t from = 0;
  for (const StoreTextSlot& slot : skeleton.slots) {
    pieces.push_back(text.substr(from, slot.at - from));
    if (slot.held >= 0) {
      append_pretty_array_pieces(pieces, layout, held.lists[static_cast<size_t>(slot.held)].texts(), as_view);
    } else {
      const KeptMemberText& member = held.members.texts.at(slot.field);
      if (member.is_list) {
        append_pretty_array_pieces(pieces, layout, member.elements.texts(), as_view);
      } else if (member.has_list) {
        const std::string_view frame = member.text;
        pieces.push_back(frame.substr(0, member.list_at));
        for (std::string_view piece : runner_state_array_pieces(member)) pieces.push_back(piece);
        pieces.push_back(frame.substr(member.list_at + kEmptyText));
      } else {
        pieces.push_back(member.text);
      }
    }
    from = slot.at + kEmptyText;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

bool store_pieces_readable_depth(const StoreTextSkeleton& skeleton, const StoreListTexts& held) {
  const size_t budget = static_cast<size_t>(JsonReader::kDepthBudget);
  size_t elements = 0;
  for (const HeldElementTexts& list : held.lists) elements = std::max(elements, list.deepest());
  if (elements > 0 && kElementDepth + elements >= budget) return false;
  // A kept member's value stands one level inside the store object, a kept
  // list's elements two.
  for (const StoreTextSlot& slot : skeleton.slots) {
    if (slot.held >= 0) continue;
    const KeptMemberText& member = held.members.texts.at(slot.field);
    const size_t deepest = member.is_list || member.has_list ? member.elements.deepest() : 0;
    if (member.is_list && deepest > 0 && kElementDepth + deepest >= budget) return false;
    // The runner state's tasks stand one level further in.
    if (member.has_list && deepest > 0 && kElementDepth + 1 + deepest >= budget) return false;
    if (!member.is_list && 1 + member.nesting >= budget) return false;
  }
  return json_text_nesting(skeleton.text, budget) < budget;
}

namespace {

// The kept list member of field `field` followed through its account: the
// records its kept texts lack, when the account covers every change since
// the kept value (it starts at the value's generation, every change fits
// the list it names, and the lengths agree). False when it does not (the
// caller compares instead); `too_deep` when a record nests too deeply to
// copy.
template <class L, class T>
bool take_told_list(const L& list, const L& before, const KeptMemberText& kept,
                    const std::optional<ListChangeAccount>& account, uint64_t generation, KeptListTold<T>& out,
                    bool& too_deep) {
  if (!account || kept.generation == 0 || account->from != kept.generation) return false;
  // The kept texts are the kept value's elements.
  const bool held_apart = kept.serial != 0 && (kept.is_list || kept.has_list) && kept.elements.size() == before.size();
  if (!held_apart) return false;
  std::array<FollowedList, 1> followed;
  followed[0].size = before.size();
  if (!follow_account(*account, followed) || followed[0].size != list.size()) return false;
  out.generation = generation;
  out.taken.count = list.size();
  out.taken.steps = std::move(followed[0].steps);
  for (size_t position : followed[0].changed)
    if (!take_record(out.taken, list, position)) {
      too_deep = true;
      return false;
    }
  return true;
}

// The kept lists whose accessors tell, the generation whose account tells
// their changes, and where their taking stands in KeptListsTold.
template <class T>
constexpr bool kToldCollabList = std::is_same_v<T, CollabTaskRecord> || std::is_same_v<T, ReviewDocketRecord> ||
                                 std::is_same_v<T, ReviewDecisionRecord>;
template <class T>
constexpr bool kToldKeptList =
    std::is_same_v<T, TorvaneJobDefinitionRecord> || std::is_same_v<T, TorvaneJobExecutionRecord> ||
    std::is_same_v<T, CliExecutionRecord> || std::is_same_v<T, CliEnvironmentRecord> || kToldCollabList<T>;
template <class T>
ListChangeGeneration& told_list_generation(AppStore& store) {
  if constexpr (std::is_same_v<T, TorvaneJobDefinitionRecord>) return store.job_definition_generation;
  else if constexpr (std::is_same_v<T, CliExecutionRecord>) return store.cli_execution_generation;
  else if constexpr (std::is_same_v<T, CliEnvironmentRecord>) return store.cli_environment_generation;
  else if constexpr (std::is_same_v<T, CollabTaskRecord>) return store.collab_task_generation;
  else if constexpr (std::is_same_v<T, ReviewDocketRecord>) return store.review_docket_generation;
  else if constexpr (std::is_same_v<T, ReviewDecisionRecord>) return store.review_decision_generation;
  else return store.job_execution_generation;
}
template <class T>
std::optional<KeptListTold<T>>* told_slot(KeptListsTold& told) {
  if constexpr (std::is_same_v<T, TorvaneJobDefinitionRecord>) return &told.definitions;
  else if constexpr (std::is_same_v<T, CliExecutionRecord>) return &told.cli_executions;
  else if constexpr (std::is_same_v<T, CliEnvironmentRecord>) return &told.cli_environments;
  else if constexpr (std::is_same_v<T, CollabTaskRecord>) return &told.collab_tasks;
  else if constexpr (std::is_same_v<T, ReviewDocketRecord>) return &told.review_dockets;
  else if constexpr (std::is_same_v<T, ReviewDecisionRecord>) return &told.review_decisions;
  else return &told.executions;
}

// The told changes applied to the kept texts and the kept value (its
// elements' texts at `depth`, counted in `made`).
template <class L, class T>
void apply_told_list(StoreListTexts& held, size_t field, L& before, KeptListTold<T>& told, int depth,
                     std::atomic<uint64_t>& made) {
  KeptMemberText& kept = held.members.texts[field];
  ListTaken<T>& taken = told.taken;
  const KeptEnds ends = kept_ends(taken, kept.elements.size());
  const ElementMoved moved = one_element_moved(taken, kept.elements.size());
  // An element moved shifts only the values between its two places (its
  // own value is set below).
  const bool one_move = moved.way != ListElementMove::none;
  if (one_move) move_list_element(before, taken.steps[0].position, taken.steps[1].position);
  for (const ListChange& step : taken.steps) {
    const auto at = static_cast<std::ptrdiff_t>(step.position);
    if (step.kind == ListChangeKind::append) {
      before.emplace_back();
      kept.elements.resize(kept.elements.size() + 1);
    } else if (step.kind == ListChangeKind::insert) {
      if (!one_move) before.insert(before.begin() + at, T{});
      kept.elements.insert(step.position);
    } else if (step.kind == ListChangeKind::erase) {
      if (!one_move) before.erase(before.begin() + at);
      kept.elements.erase(step.position);
    }
  }
  assert(before.size() == taken.count && kept.elements.size() == taken.count);
  for (auto& [position, record] : taken.records) {
    std::string text;
    write_record_text(text, record, depth);
    kept.elements.set(position, std::move(text));
    before[position] = std::move(record);
  }
  made.fetch_add(taken.records.size());
  if (!taken.steps.empty() || !taken.records.empty()) {
    kept.serial = member_text_serials().fetch_add(1) + 1;
    narrow_disk_share(held, field, ends.kept_front, ends.kept_back, moved);
  }
  kept.generation = told.generation;
}

}  // namespace

std::optional<KeptListsTold> take_told_kept_lists(AppStore& store, const StoreListTexts& held,
                                                  std::vector<size_t>& unchanged) {
  KeptListsTold out;
  bool too_deep = false;
  static const AppStore empty;
  const AppStore& values = held.members.values ? *held.members.values : empty;
  for_each_field<AppStore>([&](const auto& f, size_t index) {
    using L = typename std::decay_t<decltype(f)>::Type;
    if constexpr (kRecordList<L>) {
      using T = typename L::value_type;
      if constexpr (kToldKeptList<T>) {
        ListChangeGeneration& generation = told_list_generation<T>(store);
        // Taken whatever is found, so that no account outlives the texts it
        // was kept for.
        const uint64_t now = generation.value();
        std::optional<ListChangeAccount> account = generation.take_account();
        if (holds_field(unchanged, index)) return;
        auto kept = held.members.texts.find(index);
        if (kept == held.members.texts.end()) return;
        KeptListTold<T> told;
        if (!take_told_list(store.*(f.member), values.*(f.member), kept->second, account, now, told, too_deep)) return;
        *told_slot<T>(out) = std::move(told);
        unchanged.insert(std::upper_bound(unchanged.begin(), unchanged.end(), index), index);
      }
    } else if constexpr (std::is_same_v<L, TorvaneStateRecord>) {
      // The runner state: told when only its scheduled tasks changed, each
      // through `store_scheduled_task_to_change`.
      ListChangeGeneration& generation = store.torvane_state_generation;
      const uint64_t now = generation.value();
      std::optional<ListChangeAccount> account = generation.take_account();
      if (holds_field(unchanged, index)) return;
      auto kept = held.members.texts.find(index);
      if (kept == held.members.texts.end() || !kept->second.has_list) return;
      KeptListTold<TorvaneScheduledTaskRecord> told;
      if (!take_told_list((store.*(f.member)).scheduled_tasks, (values.*(f.member)).scheduled_tasks, kept->second,
                          account, now, told, too_deep))
        return;
      out.runner_tasks = std::move(told);
      unchanged.insert(std::upper_bound(unchanged.begin(), unchanged.end(), index), index);
    }
  });
  if (too_deep) return std::nullopt;
  return out;
}

void apply_told_kept_lists(StoreListTexts& held, KeptListsTold told) {
  if (!held.members.values) return;
  AppStore& values = *held.members.values;
  for_each_field<AppStore>([&](const auto& f, size_t index) {
    using L = typename std::decay_t<decltype(f)>::Type;
    if constexpr (kRecordList<L>) {
      using T = typename L::value_type;
      if constexpr (kToldKeptList<T>) {
        std::optional<KeptListTold<T>>& slot = *told_slot<T>(told);
        if (slot)
          apply_told_list(held, index, values.*(f.member), *slot, static_cast<int>(kElementDepth),
                          held.member_texts_made);
      }
    } else if constexpr (std::is_same_v<L, TorvaneStateRecord>) {
      if (told.runner_tasks)
        apply_told_list(held, index, (values.*(f.member)).scheduled_tasks, *told.runner_tasks,
                        static_cast<int>(kElementDepth) + 1, held.runner_task_texts_made);
    }
  });
}

std::string store_pieces_identity(const StoreTextSkeleton& skeleton, const StoreListTexts& held) {
  std::string out = skeleton.text + "\nheld lists of generations";
  for (uint64_t generation : held.generations) out += " " + std::to_string(generation);
  out += "\nkept member texts";
  for (const StoreTextSlot& slot : skeleton.slots)
    if (slot.held < 0) out += " " + std::to_string(held.members.texts.at(slot.field).serial);
  return out;
}

}  // namespace zarvo
