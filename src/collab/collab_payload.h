// How the collaboration operations read their payloads and make their ids.
//
// A text counts only when it is a JSON string that is not blank after trimming
// Unicode white space (the trimmed text is used), and of several alias keys
// the first that counts wins; a list of texts keeps the trimmed non-blank
// strings of an array in order; an integer is a JSON integer that fits a
// signed 64-bit value; a flag is a JSON boolean. A payload that is not an
// object reads as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "collab/collab_positions.h"
#include "app_state/store_lists.h"
#include "json/json_write.h"

namespace zarvo {

std::optional<std::string> collab_text(const Json& payload, std::initializer_list<std::string_view> keys);
std::string collab_text_or(const Json& payload, std::initializer_list<std::string_view> keys,
                           std::string_view fallback);
// The texts of an array; empty when the value is not an array.
std::vector<std::string> collab_text_list(const Json& value);
std::vector<std::string> collab_text_list(const Json& payload, std::string_view key);
std::optional<int64_t> collab_int(const Json& payload, std::string_view key);
std::optional<bool> collab_flag(const Json& payload, std::string_view key);
// The member itself, or null when the payload is no object or lacks it.
const Json* collab_member(const Json& payload, std::string_view key);
bool collab_has_key(const Json& payload, std::string_view key);
// The member when it is an object, else none.
std::optional<Json> collab_object(const Json& payload, std::string_view key);
// The first `count` characters of `text`, trimmed.
std::string collab_title_from(std::string_view text, size_t count);
// "缺少 " and the key.
std::string collab_missing(std::string_view key);

// The time of a collaboration call: the system clock in milliseconds, or the
// time a test fixed on this thread.
int64_t collab_now();
class ScopedCollabClock {
 public:
  explicit ScopedCollabClock(int64_t fixed);
  ~ScopedCollabClock();
  ScopedCollabClock(const ScopedCollabClock&) = delete;
  ScopedCollabClock& operator=(const ScopedCollabClock&) = delete;

 private:
  std::optional<int64_t> previous_;
};

// "<prefix>-<now>", or that id followed by "-1" … "-999" when `taken` says
// a record already has it; past that, further numbers until a free one, so
// an id never repeats within its list.
template <class Taken>
std::string collab_unique_id_by(const Taken& taken, std::string_view prefix, int64_t now) {
  std::string base = std::string(prefix) + "-" + std::to_string(now);
  if (!taken(base)) return base;
  for (int64_t n = 1;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

// A fresh id for a list the store's collaboration index does not cover.
template <class Record>
std::string collab_unique_id(const std::vector<Record>& list, std::string_view prefix, int64_t now) {
  return collab_unique_id_by(
      [&](const std::string& id) {
        for (const auto& record : list) {
          if (record.id == id) return true;
        }
        return false;
      },
      prefix, now);
}

// The hints of the lists looked up by id.
template <class Record>
CollabIdPositions& collab_id_positions(CollabIndex& index) {
  static_assert(std::is_same_v<Record, CollabTaskRecord> || std::is_same_v<Record, ReviewDocketRecord>);
  if constexpr (std::is_same_v<Record, CollabTaskRecord>) return index.task_ids;
  else return index.docket_ids;
}

// The record of this id in the store's list of its kind: to read, or (of a
// list the store writer is told of, app_state/store_lists.h) to change in
// place, telling the writer that it changed. Found through the hints: checked against the list, brought up to date with
// the records appended since, and made again from the list when the list
// holds the id somewhere they do not say.
template <class Record>
std::optional<size_t> collab_record_position(const AppStore& store, std::string_view id) {
  const std::vector<Record>& list = store_list<Record>(store);
  CollabIdPositions& known = collab_id_positions<Record>(collab_index(store));
  const std::string key(id);
  auto hinted = [&]() -> std::optional<size_t> {
    auto found = known.at.find(key);
    if (found != known.at.end() && found->second < list.size() && list[found->second].id == id) return found->second;
    return std::nullopt;
  };
  auto add_from = [&](size_t from) {
    for (size_t i = from; i < list.size(); ++i)
      if (!known.at.emplace(list[i].id, static_cast<uint32_t>(i)).second) known.repeated_id = true;
    known.counted = list.size();
  };
  if (!known.repeated_id) {
    if (auto at = hinted()) return at;
    if (known.counted <= list.size()) {
      add_from(known.counted);
      if (auto at = hinted(); at && !known.repeated_id) return at;
    }
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].id != id) continue;
    known.at.clear();
    known.repeated_id = false;
    add_from(0);
    return i;
  }
  return std::nullopt;
}
template <class Record>
const Record* collab_record(const AppStore& store, std::string_view id) {
  auto position = collab_record_position<Record>(store, id);
  return position ? &store_list<Record>(store)[*position] : nullptr;
}
template <class Record>
Record* collab_record_to_change(AppStore& store, std::string_view id) {
  auto position = collab_record_position<Record>(store, id);
  return position ? &store_element_to_change<Record>(store, *position) : nullptr;
}

// A fresh id for a collaboration list the store's index covers.
template <class Record>
std::string collab_unique_id(const AppStore& store, std::string_view prefix, int64_t now) {
  return collab_unique_id_by([&](const std::string& id) { return collab_id_taken<Record>(store, id); }, prefix, now);
}

}  // namespace zarvo
