// The window of files prepared ahead of a walk's writer.
#include "knowledge_index/files_prepared_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/cancel_scope.h"
#include "core/runtime.h"
#include "core/task_boundary.h"

namespace zarvo {

namespace {

struct AheadOverride {
  std::mutex mutex;
  std::optional<PreparedAheadLimits> limits;
  std::function<void()> after_prepared;
  std::atomic<size_t> peak_held{0};
  std::atomic<size_t> prepared{0};
  std::atomic<size_t> dropped{0};
  std::atomic<size_t> running{0};
};

AheadOverride& ahead_override() {
  static AheadOverride value;
  return value;
}

size_t optional_bytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }

size_t block_bytes(const DocumentBlockRecord& b) {
  return b.block_id.size() + b.document_id.size() + b.source_id.size() + b.source_name.size() + b.root_path.size() +
         b.absolute_path.size() + b.relative_path.size() + optional_bytes(b.title) + b.section_path_json.size() +
         b.text.size() + b.normalized_text.size() + b.semantic_vector_json.size() + b.evidence_refs_json.size() +
         b.updated_at.size();
}

}  // namespace

PreparedAheadLimits prepared_ahead_limits() {
  AheadOverride& o = ahead_override();
  {
    std::lock_guard lock(o.mutex);
    if (o.limits) return *o.limits;
  }
  // The writer is one thread and the slower side: a few workers keep it fed.
  const size_t cores = std::max<size_t>(std::thread::hardware_concurrency(), 1);
  return PreparedAheadLimits{std::min<size_t>(cores - 1, 4), kPreparedAheadBytes, kPreparedAheadFiles};
}

ScopedPreparedAheadLimits::ScopedPreparedAheadLimits(PreparedAheadLimits limits, std::function<void()> after_prepared) {
  AheadOverride& o = ahead_override();
  std::lock_guard lock(o.mutex);
  o.limits = limits;
  o.after_prepared = std::move(after_prepared);
  o.peak_held = 0;
  o.prepared = 0;
  o.dropped = 0;
}

ScopedPreparedAheadLimits::~ScopedPreparedAheadLimits() {
  AheadOverride& o = ahead_override();
  std::lock_guard lock(o.mutex);
  o.limits.reset();
  o.after_prepared = nullptr;
}

namespace {

void after_prepared() {
  AheadOverride& o = ahead_override();
  std::function<void()> hook;
  {
    std::lock_guard lock(o.mutex);
    hook = o.after_prepared;
  }
  if (hook) hook();
}

}  // namespace

size_t ScopedPreparedAheadLimits::peak_held_bytes() const { return ahead_override().peak_held.load(); }
size_t ScopedPreparedAheadLimits::files_prepared_ahead() const { return ahead_override().prepared.load(); }
size_t ScopedPreparedAheadLimits::files_dropped() const { return ahead_override().dropped.load(); }
size_t ScopedPreparedAheadLimits::workers_running() const { return ahead_override().running.load(); }

size_t prepared_source_file_bytes(const PreparedSourceFile& file) {
  size_t bytes = optional_bytes(file.error);
  if (file.row)
    bytes += file.row->canonical_json.size() + file.row->absolute_path.size() + file.row->relative_path.size() +
             file.row->document_id.size();
  for (const DocumentBlockRecord& block : file.blocks) bytes += block_bytes(block);
  for (const auto& spans : file.anchors)
    for (const BlockAnchorSpan& span : spans)
      bytes += span.anchor_id.size() + span.quote_text.size() + span.normalized_quote_text.size();
  if (file.document)
    for (const CanonicalBlock& block : file.document->blocks) bytes += block.text.size();
  return bytes;
}

struct FilesPreparedAhead::Shared {
  enum class State { waiting, preparing, prepared, writers };
  struct Slot {
    std::filesystem::path root, file;
    size_t estimate = 0;
    size_t reserved = 0;  // what the slot counts while a worker prepares it
    bool ahead = false;
    State state = State::waiting;
    std::optional<Result<PreparedSourceFile>> outcome;
    size_t bytes = 0;
  };

  PreparedAheadLimits limits;
  std::function<Preparer()> make_preparer;
  const std::atomic<bool>* stop = nullptr;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Slot> slots;   // references stay valid while slots are added and taken
  uint64_t first = 0;       // the number of `slots.front()`
  uint64_t next_claim = 0;  // no slot before this one is left for a worker
  size_t held = 0;          // bytes of prepared slots
  size_t reserved = 0;      // estimates of the slots being prepared
  // How far the files prepared so far went past their estimates (the
  // largest ratio, with a margin): a file is counted this much larger while
  // it is prepared, so one alike fits once prepared instead of being dropped.
  double estimate_scale = 1.0;
  size_t workers = 0;  // jobs handed to the pool and not ended
  size_t active = 0;   // of those, the ones past their start (holding a preparer)
  bool closed = false;

  // Under the lock: the next slot a worker may take, if it fits.
  Slot* claimable() {
    while (next_claim < first + slots.size()) {
      Slot& slot = slots[next_claim - first];
      if (slot.state == State::waiting && slot.ahead) {
        const size_t taken = held + reserved;
        if (taken > 0 && (taken > limits.bytes || scaled_estimate(slot) > limits.bytes - taken)) return nullptr;
        return &slot;
      }
      ++next_claim;
    }
    return nullptr;
  }

  // Under the lock.
  size_t scaled_estimate(const Slot& slot) const {
    const double scaled = static_cast<double>(slot.estimate) * estimate_scale;
    return scaled >= static_cast<double>(SIZE_MAX) ? SIZE_MAX : static_cast<size_t>(scaled);
  }

  // Under the lock: a prepared file's bytes teach the scale.
  void learn_estimate(const Slot& slot, size_t bytes) {
    if (slot.estimate == 0 || bytes <= slot.estimate) return;
    const double ratio = static_cast<double>(bytes) / static_cast<double>(slot.estimate) * kEstimateMargin;
    estimate_scale = std::min(std::max(estimate_scale, ratio), kLargestEstimateScale);
  }

  static constexpr double kEstimateMargin = 1.25;
  static constexpr double kLargestEstimateScale = 64.0;

  // Under the lock: more workers, while there is work that fits.
  void start_workers(const std::shared_ptr<Shared>& self) {
    while (!closed && workers < limits.threads && claimable() && workers < waiting_ahead()) {
      ++workers;
      ++ahead_override().running;
      Runtime::global().blocking_pool().post([self] { self->work(); });
    }
  }

  // Under the lock: slots a worker could take, at most the thread count.
  size_t waiting_ahead() const {
    size_t count = 0;
    for (uint64_t n = next_claim; n < first + slots.size() && count < limits.threads; ++n)
      if (slots[n - first].state == State::waiting && slots[n - first].ahead) ++count;
    return count;
  }

  void work() {
    std::unique_lock lock(mutex);
    if (closed) return end_worker();
    ++active;
    lock.unlock();
    CancelScope scope(stop);
    std::optional<Preparer> preparer;
    lock.lock();
    while (!closed && !cancel_requested()) {
      Slot* slot = claimable();
      if (!slot) break;
      slot->state = State::preparing;
      ++next_claim;
      slot->reserved = scaled_estimate(*slot);
      reserved += slot->reserved;
      lock.unlock();
      if (!preparer) preparer = make_preparer();
      Result<PreparedSourceFile> outcome =
          run_guarded([&]() -> Result<PreparedSourceFile> { return (*preparer)(slot->root, slot->file); });
      const size_t bytes = outcome.ok() ? prepared_source_file_bytes(*outcome) : 0;
      lock.lock();
      reserved -= slot->reserved;
      if (outcome.ok()) learn_estimate(*slot, bytes);
      const bool next_for_writer = &slots.front() == slot;
      if (!next_for_writer && held > 0 && held + bytes > limits.bytes) {
        slot->state = State::writers;  // too much beside what is held: the writer prepares it again
        ++ahead_override().dropped;
      } else {
        slot->state = State::prepared;
        slot->outcome = std::move(outcome);
        slot->bytes = bytes;
        held += bytes;
        ++ahead_override().prepared;
        size_t peak = ahead_override().peak_held.load();
        while (held > peak && !ahead_override().peak_held.compare_exchange_weak(peak, held)) {
        }
      }
      const bool kept = slot->state == State::prepared;
      changed.notify_all();
      lock.unlock();
      if (kept) after_prepared();
      lock.lock();
    }
    lock.unlock();
    preparer.reset();  // its connection goes back before the walk may end
    lock.lock();
    --active;
    end_worker();
  }

  // Under the lock.
  void end_worker() {
    --workers;
    --ahead_override().running;
    changed.notify_all();
  }
};

FilesPreparedAhead::FilesPreparedAhead(PreparedAheadLimits limits, std::function<Preparer()> make_preparer)
    : shared_(std::make_shared<Shared>()) {
  shared_->limits = limits;
  shared_->make_preparer = std::move(make_preparer);
  shared_->stop = current_cancel_flag();
}

FilesPreparedAhead::~FilesPreparedAhead() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.closed = true;
  // Only workers that have begun are waited for; one still queued ends at
  // its start, touching nothing but the shared state.
  s.changed.wait(lock, [&] { return s.active == 0; });
}

uint64_t FilesPreparedAhead::add(std::filesystem::path root, std::filesystem::path file, size_t estimate, bool ahead) {
  Shared& s = *shared_;
  std::lock_guard lock(s.mutex);
  s.slots.push_back(
      Shared::Slot{std::move(root), std::move(file), estimate, 0, ahead, Shared::State::waiting, std::nullopt, 0});
  const uint64_t number = s.first + s.slots.size() - 1;
  if (ahead) s.start_workers(shared_);
  return number;
}

std::optional<Result<PreparedSourceFile>> FilesPreparedAhead::take(uint64_t number) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (s.slots.empty() || s.first != number) return Result<PreparedSourceFile>(Error{"prepared files out of order"});
  Shared::Slot& slot = s.slots.front();
  if (slot.state == Shared::State::waiting) slot.state = Shared::State::writers;
  // Only a file a worker is preparing now is waited for.
  s.changed.wait(lock, [&] { return slot.state != Shared::State::preparing; });
  std::optional<Result<PreparedSourceFile>> out;
  if (slot.state == Shared::State::prepared) {
    out = std::move(slot.outcome);
    s.held -= slot.bytes;
  }
  s.slots.pop_front();
  ++s.first;
  s.next_claim = std::max(s.next_claim, s.first);
  s.start_workers(shared_);
  return out;
}

}  // namespace zarvo
