// Writing "auth-state.json": sealed, one write at a time per file, and never
// an older record over a newer one, however the background writes interleave.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "auth/auth_cache_file.h"
#include "core/atomic_file.h"
#include "core/error_output.h"
#include "core/runtime.h"
#include "records/credential_protect.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// One per file: held across a write, and the sequence number of the last
// record that reached the file.
struct FileSlot {
  std::mutex write;
  uint64_t written = 0;
  // What the last write put there, its stamp left out: the same record
  // stamped anew leaves the file alone.
  std::string written_text;
};

struct Writers {
  std::mutex mutex;
  std::condition_variable idle;
  std::map<fs::path, std::shared_ptr<FileSlot>> slots;
  // Taken when a write is asked for: a later ask always has a larger number.
  uint64_t sequence = 0;
  size_t pending = 0;
};

Writers& writers() {
  static Writers* all = new Writers();  // lives to the end of the process, past static destructors
  return *all;
}

std::shared_ptr<FileSlot> slot_of(const fs::path& file) {
  std::lock_guard lock(writers().mutex);
  auto& slot = writers().slots[file];
  if (!slot) slot = std::make_shared<FileSlot>();
  return slot;
}

Status write_sequenced(const fs::path& store_path, const AuthCacheRecord& record, uint64_t sequence) {
  ZARVO_TRY_ASSIGN(fs::path file, auth_state_file(store_path));
  std::string text = record_text(record);
  AuthCacheRecord unstamped = record;
  unstamped.updated_at.clear();
  unstamped.updated_at_ms = 0;
  std::string content = record_text(unstamped);
  std::shared_ptr<FileSlot> slot = slot_of(file);
  std::lock_guard lock(slot->write);
  if (sequence < slot->written) return ok_status();  // a newer record is already there
  std::error_code ec;
  if (content == slot->written_text && fs::exists(file, ec)) {
    slot->written = sequence;
    return ok_status();
  }
  std::string sealed = protect_credential(text);
  if (!is_protected_credential(sealed)) return Error{"sign-in file could not be sealed"};
  ZARVO_TRY_STATUS(write_file_atomic(file, sealed, 0600));
  slot->written = sequence;
  slot->written_text = std::move(content);
  return ok_status();
}

}  // namespace

uint64_t take_auth_cache_sequence() {
  std::lock_guard lock(writers().mutex);
  return ++writers().sequence;
}

Status write_auth_cache_file(const fs::path& store_path, const AuthCacheRecord& record) {
  return write_sequenced(store_path, record, take_auth_cache_sequence());
}

void persist_auth_cache_in_background(const fs::path& store_path, AuthCacheRecord record,
                                      std::optional<uint64_t> sequence) {
  // Counted as pending until the job has ended or was dropped unrun.
  struct PendingMark {
    uint64_t sequence;
    explicit PendingMark(std::optional<uint64_t> given) {
      std::lock_guard lock(writers().mutex);
      sequence = given ? *given : ++writers().sequence;
      ++writers().pending;
    }
    ~PendingMark() {
      std::lock_guard lock(writers().mutex);
      --writers().pending;
      writers().idle.notify_all();
    }
  };
  auto mark = std::make_shared<PendingMark>(sequence);
  spawn_blocking([store_path, record = std::move(record), mark] {
    Status written = write_sequenced(store_path, record, mark->sequence);
    if (!written.ok()) write_error_line("[Zarvo auth cache persist] " + written.error());
  });
}

bool wait_for_auth_cache_writes(std::chrono::milliseconds limit) {
  std::unique_lock lock(writers().mutex);
  return writers().idle.wait_for(lock, limit, [] { return writers().pending == 0; });
}

}  // namespace zarvo
