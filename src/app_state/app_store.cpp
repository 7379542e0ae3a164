// The store record's default, copy, key recognition, reader and writer.
#include "app_state/app_store.h"

#include "records/record_nesting.h"

namespace zarvo {

AppStore app_store_default() { return AppStore{}; }

AppStore clone_app_store(const AppStore& store) { return store; }

size_t app_store_json_nesting(const AppStore& store) { return deepest_json_member(store); }

size_t app_store_field_index(std::string_view key) { return record_field_index<AppStore>(key); }

Result<AppStore> read_app_store_json(std::string_view text) { return read_record_text<AppStore>(text); }

std::string serialize_app_store(const AppStore& store) {
  std::string out;
  out.reserve(128);
  write_record_text(out, store, 0);
  return out;
}

template struct Codec<AppStore>;

}  // namespace zarvo
