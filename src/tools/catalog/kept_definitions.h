// Tool definitions built once and copied after: a definition made of the
// catalog's fixed tables (and the names it is asked for) is the same every
// time, and a turn asks for the same few before every request it sends.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

namespace zarvo {

// At most `limit` kept; past it the kept ones are let go and built afresh.
template <class Key, class Value>
struct KeptDefinitions {
  size_t limit = 0;
  std::mutex mutex;
  std::map<Key, Value, std::less<>> by_key;
};

// The definition kept under `key`, built by `build()` the first time.
template <class Key, class Value, class Build>
Value kept_definition(KeptDefinitions<Key, Value>& kept, Key key, Build build) {
  {
    std::lock_guard lock(kept.mutex);
    if (auto it = kept.by_key.find(key); it != kept.by_key.end()) return it->second;
  }
  Value definition = build();
  std::lock_guard lock(kept.mutex);
  if (kept.by_key.size() >= kept.limit) kept.by_key.clear();
  return kept.by_key.try_emplace(std::move(key), std::move(definition)).first->second;
}

}  // namespace zarvo
