// The held texts of the store's memory lists and the store text around them.
#include "app_state/store_memory_texts.h"

#include <algorithm>

#include "app_state/app_store.h"
#include "app_state/store_save.h"
#include "json/json_depth.h"
#include "json/json_reader.h"
#include "json/pretty_array_pieces.h"
#include "records/record_nesting.h"

namespace zarvo {

namespace {

// Element texts are measured up to the reader's budget and a little past it:
// a deeper one is refused whatever its exact depth.
constexpr size_t kMeasuredNesting = static_cast<size_t>(JsonReader::kDepthBudget) + 1;
static_assert(kMeasuredNesting < 256);

// The store object and the list's array hold each element.
constexpr size_t kElementDepth = 2;

template <class R>
std::string element_text(const R& record) {
  std::string out;
  write_record_text(out, record, static_cast<int>(kElementDepth));
  return out;
}

// Both lists whole.
MemoryListsTaken take_whole(const AppStore& store, uint64_t generation) {
  MemoryListsTaken taken;
  taken.generation = generation;
  taken.whole = true;
  taken.memory_count = store.memories.size();
  taken.history_count = store.memory_history.size();
  taken.memories.reserve(taken.memory_count);
  for (size_t i = 0; i < store.memories.size(); ++i) taken.memories.emplace_back(i, store.memories[i]);
  taken.history.reserve(taken.history_count);
  for (size_t i = 0; i < store.memory_history.size(); ++i) taken.history.emplace_back(i, store.memory_history[i]);
  return taken;
}

// True when the account covers every difference between the held texts and
// the lists: it starts where they end, neither list is shorter than they
// are, and every memory past their length is one it names. (History
// entries are taken from where the account's start, or the held texts',
// whichever comes first.)
bool account_fits(const MemoryListAccount& account, const StoreMemoryTexts& held, const AppStore& store) {
  if (held.generation == 0 || account.from != held.generation) return false;
  const size_t memories = store.memories.size();
  if (memories < held.memories.size() || store.memory_history.size() < held.history.size()) return false;
  if (!account.memories.empty() && *account.memories.rbegin() >= memories) return false;
  for (size_t i = held.memories.size(); i < memories; ++i)
    if (!account.memories.count(i)) return false;
  return true;
}

}  // namespace

void HeldElementTexts::clear() {
  texts_.clear();
  nesting_.clear();
  count_by_nesting_.fill(0);
}

void HeldElementTexts::resize(size_t count) {
  for (size_t i = count; i < nesting_.size(); ++i) --count_by_nesting_[nesting_[i]];
  for (size_t i = nesting_.size(); i < count; ++i) ++count_by_nesting_[0];
  texts_.resize(count);
  nesting_.resize(count, 0);
}

void HeldElementTexts::set(size_t position, std::string text) {
  const size_t nesting = std::min(json_text_nesting(text, kMeasuredNesting), kMeasuredNesting);
  --count_by_nesting_[nesting_.at(position)];
  ++count_by_nesting_[nesting];
  nesting_[position] = static_cast<uint8_t>(nesting);
  texts_[position] = std::move(text);
}

size_t HeldElementTexts::deepest() const {
  for (size_t d = count_by_nesting_.size(); d-- > 0;)
    if (count_by_nesting_[d] > 0) return d;
  return 0;
}

std::optional<MemoryListsTaken> take_memory_lists_for_save(AppStore& store, const StoreMemoryTexts& held) {
  const uint64_t generation = memory_lists_generation(store);
  std::optional<MemoryListAccount> account = take_memory_list_account(store);
  MemoryListsTaken taken;
  taken.generation = generation;
  taken.memory_count = store.memories.size();
  taken.history_count = store.memory_history.size();
  if (held.generation == generation) return taken;
  if (!account || !account_fits(*account, held, store)) {
    if (std::max(deepest_json_member(store.memories), deepest_json_member(store.memory_history)) > kMaxStoredJsonNesting)
      return std::nullopt;
    return take_whole(store, generation);
  }
  for (size_t position : account->memories) {
    const UserMemoryRecord& memory = store.memories[position];
    if (deepest_json_member(memory) > kMaxStoredJsonNesting) return std::nullopt;
    taken.memories.emplace_back(position, memory);
  }
  for (size_t i = std::min(account->history_from, held.history.size()); i < store.memory_history.size(); ++i) {
    const MemoryHistoryRecord& entry = store.memory_history[i];
    if (deepest_json_member(entry) > kMaxStoredJsonNesting) return std::nullopt;
    taken.history.emplace_back(i, entry);
  }
  return taken;
}

void apply_memory_lists_taken(StoreMemoryTexts& held, MemoryListsTaken taken) {
  held.generation = 0;
  if (taken.whole) {
    held.memories.clear();
    held.history.clear();
  }
  held.memories.resize(taken.memory_count);
  held.history.resize(taken.history_count);
  for (auto& [position, memory] : taken.memories) held.memories.set(position, element_text(memory));
  for (auto& [position, entry] : taken.history) held.history.set(position, element_text(entry));
  held.generation = taken.generation;
  held.texts_made.fetch_add(taken.memories.size() + taken.history.size());
}

StoreTextSkeleton serialize_store_skeleton(const AppStore& store) {
  using C = Codec<AppStore>;
  static const size_t memories_field = app_store_field_index("memories");
  static const size_t history_field = app_store_field_index("memoryHistory");
  StoreTextSkeleton out;
  std::string& text = out.text;
  text.push_back('{');
  bool any = false;
  // The store's own writer (Codec<AppStore>::write_text), marking where the
  // two lists' values start.
  for_each_field<AppStore>([&](const auto& f, size_t index) {
    if (C::omitted(f, store)) return;
    if (any) text.push_back(',');
    any = true;
    write_json_newline_indent(text, 1);
    write_json_string(text, f.key);
    text += ": ";
    if (index == memories_field) out.memories_at = text.size();
    if (index == history_field) out.history_at = text.size();
    C::write_field_text(text, f, store, 1);
  });
  if (any) write_json_newline_indent(text, 0);
  text.push_back('}');
  return out;
}

std::vector<std::string_view> store_text_pieces(const StoreTextSkeleton& skeleton, const StoreMemoryTexts& held) {
  static const PrettyArrayLayout layout(static_cast<int>(kElementDepth) - 1);
  const std::string_view text = skeleton.text;
  constexpr size_t kEmpty = 2;  // "[]"
  std::vector<std::string_view> pieces;
  pieces.reserve(5 + 2 * (held.memories.size() + held.history.size()));
  auto as_view = [](const std::string& element) { return std::string_view(element); };
  pieces.push_back(text.substr(0, skeleton.memories_at));
  append_pretty_array_pieces(pieces, layout, held.memories.texts(), as_view);
  pieces.push_back(text.substr(skeleton.memories_at + kEmpty, skeleton.history_at - skeleton.memories_at - kEmpty));
  append_pretty_array_pieces(pieces, layout, held.history.texts(), as_view);
  pieces.push_back(text.substr(skeleton.history_at + kEmpty));
  return pieces;
}

bool store_pieces_readable_depth(const StoreTextSkeleton& skeleton, const StoreMemoryTexts& held) {
  const size_t budget = static_cast<size_t>(JsonReader::kDepthBudget);
  const size_t elements = std::max(held.memories.deepest(), held.history.deepest());
  if (elements > 0 && kElementDepth + elements >= budget) return false;
  return json_text_nesting(skeleton.text, budget) < budget;
}

std::string store_pieces_identity(const StoreTextSkeleton& skeleton, const StoreMemoryTexts& held) {
  return skeleton.text + "\nmemory lists of generation " + std::to_string(held.generation);
}

}  // namespace zarvo
