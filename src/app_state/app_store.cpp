// The store record's default, copy, key recognition, and its text read and
// written whole.
#include "app_state/app_store.h"

namespace zarvo {

AppStore::AppStore() = default;
AppStore::AppStore(AppStore&&) noexcept = default;
AppStore& AppStore::operator=(AppStore&&) noexcept = default;
AppStore::~AppStore() = default;

AppStore app_store_default() { return AppStore{}; }

AppStore clone_app_store(const AppStore& store) { return store; }

size_t app_store_field_index(std::string_view key) { return record_field_index<AppStore>(key); }

Result<AppStore> read_app_store_json(std::string_view text) { return read_record_text<AppStore>(text); }

std::string serialize_app_store(const AppStore& store) {
  std::string out;
  out.reserve(128);
  write_record_text(out, store, 0);
  return out;
}

// The store's readers, writer, nesting walk and copy are compiled in their
// own files (app_store_reader.cpp, app_store_value_reader.cpp,
// app_store_writer.cpp, app_store_nesting.cpp, app_store_copy.cpp), and its
// record lists family by family (app_store_lists_*.cpp): in one file they
// would take most of the build's compiler time and memory in a single job.

}  // namespace zarvo
