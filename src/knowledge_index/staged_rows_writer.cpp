// The writer thread of a full index run's staged rows.
#include "knowledge_index/staged_rows_writer.h"

#include <utility>

namespace zarvo {

size_t staged_row_bytes(const StagedRow& row) {
  if (row.document) return row.document->canonical_json.size() + row.document->absolute_path.size() + 512;
  const DocumentBlockRecord& b = row.block;
  size_t bytes = b.text.size() + b.normalized_text.size() + b.semantic_vector_json.size() + b.block_id.size() +
                 b.absolute_path.size() + b.relative_path.size() + b.section_path_json.size() + 512;
  if (row.anchors)
    for (const BlockAnchorSpan& a : *row.anchors)
      bytes += a.anchor_id.size() + a.quote_text.size() + a.normalized_quote_text.size() + 64;
  return bytes;
}

StagedRowsWriter::StagedRowsWriter(Write write) : write_(std::move(write)) {
  thread_ = std::thread([this] { run(); });
}

StagedRowsWriter::~StagedRowsWriter() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    dropping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StagedRowsWriter::run() {
  std::deque<StagedRow> taken;
  bool failed = false;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
      if (dropping_ || queue_.empty()) break;
      taken.swap(queue_);
    }
    size_t written = 0;
    Status outcome;
    for (StagedRow& row : taken) {
      if (!failed) {
        outcome = write_(row);
        failed = !outcome.ok();
      }
      written += row.bytes;
    }
    {
      std::lock_guard lock(mutex_);
      queued_bytes_ -= written;
      if (!outcome.ok() && failure_.ok()) failure_ = std::move(outcome);
      written_.push_back(std::move(taken));
    }
    taken = std::deque<StagedRow>();
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

std::vector<std::deque<StagedRow>> StagedRowsWriter::take_written() {
  std::vector<std::deque<StagedRow>> out;
  out.swap(written_);
  return out;
}

Status StagedRowsWriter::hand_over() {
  std::vector<std::deque<StagedRow>> written;  // let go of once the lock is given back
  std::unique_lock lock(mutex_);
  written = take_written();
  if (pending_.empty()) return failure_;
  changed_.wait(lock, [&] {
    return ended_ || !failure_.ok() || queued_bytes_ == 0 || queued_bytes_ + pending_bytes_ <= kStagedRowsBytes;
  });
  if (!failure_.ok()) return failure_;
  if (ended_) return Error{"the staged rows' writer ended early"};
  const bool was_empty = queue_.empty();
  for (StagedRow& row : pending_) queue_.push_back(std::move(row));
  pending_.clear();
  queued_bytes_ += pending_bytes_;
  pending_bytes_ = 0;
  if (was_empty) changed_.notify_all();
  return {};
}

Status StagedRowsWriter::add(StagedRow&& row) {
  row.bytes = staged_row_bytes(row);
  pending_bytes_ += row.bytes;
  pending_.push_back(std::move(row));
  if (pending_bytes_ < kStagedRowsBatchBytes) return {};
  return hand_over();
}

Status StagedRowsWriter::settle() {
  ZARVO_TRY_STATUS(hand_over());
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_ || !failure_.ok() || queued_bytes_ == 0; });
  if (!failure_.ok()) return failure_;
  if (queued_bytes_ != 0) return Error{"the staged rows' writer ended early"};
  return {};
}

Status StagedRowsWriter::finish() {
  Status settled = settle();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return settled;
}

}  // namespace zarvo
