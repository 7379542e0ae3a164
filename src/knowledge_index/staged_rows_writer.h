// A full index run's staged rows written on a thread of their own: the walk
// hands each document row and block (with its anchors) over in order and
// goes on, and the writer puts them into the run's temporary tables in the
// same order. What is handed over and not yet written is bounded in bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/result.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_record.h"

namespace zarvo {

// One thing to stage: a document row, or a block with its anchors (made by
// the writer when none were handed in).
struct StagedRow {
  std::optional<CanonicalDocumentRow> document;
  DocumentBlockRecord block;
  std::optional<std::vector<BlockAnchorSpan>> anchors;
  size_t bytes = 0;
};

// At most this many bytes wait for the writer (a larger row alone), handed
// over about `kStagedRowsBatchBytes` at a time.
inline constexpr size_t kStagedRowsBytes = size_t{16} << 20;
inline constexpr size_t kStagedRowsBatchBytes = size_t{256} << 10;

class StagedRowsWriter {
 public:
  using Write = std::function<Status(StagedRow&)>;
  // `write` runs on the writer's thread, one row at a time in order; after
  // its first failure the rest is dropped.
  explicit StagedRowsWriter(Write write);
  // Stops the writer; what was not written yet is dropped.
  ~StagedRowsWriter();
  StagedRowsWriter(const StagedRowsWriter&) = delete;
  StagedRowsWriter& operator=(const StagedRowsWriter&) = delete;

  // The row handed over (waiting while the writer is behind); the writer's
  // failure, once met.
  Status add(StagedRow&& row);
  // Waits until every row handed over is written; the writer's failure.
  Status settle();
  // The same, then the writer ends.
  Status finish();

 private:
  void run();
  Status hand_over();
  // The written rows, taken under the lock to be let go of outside it.
  std::vector<std::deque<StagedRow>> take_written();

  Write write_;
  std::vector<StagedRow> pending_;  // gathered by the adding side
  size_t pending_bytes_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<StagedRow> queue_;
  size_t queued_bytes_ = 0;  // waiting or being written
  // Rows written, let go of by the adding side (which has time to spare)
  // rather than by the writer, at its next turn.
  std::vector<std::deque<StagedRow>> written_;
  bool ending_ = false;
  bool dropping_ = false;
  bool ended_ = false;
  Status failure_;
  std::thread thread_;
};

// The bytes a row is counted as while it waits.
size_t staged_row_bytes(const StagedRow& row);

}  // namespace zarvo
