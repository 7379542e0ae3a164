// The files of a walk prepared ahead of its writer: threads of the blocking
// pool read, parse and cut the files the walk has reached while the walk's
// own thread hands the prepared ones to its sink, in the walk's order.
//
// No job of the pool waits for another: a worker takes only a file nobody
// has begun, and ends when none is left that fits; the writer waits only for
// a file a worker is preparing now, and prepares one nobody has begun itself.
// What is prepared and not yet taken is bounded in bytes (a file's estimate
// while it is prepared, its real size once it is): a worker takes a file only
// while its estimate fits beside what is held (or nothing is held), and a
// prepared file that does not fit is dropped for the writer to prepare again,
// unless it is the one the writer takes next. The estimates grow by how far
// the files prepared so far went past theirs, so that the files of one
// folder, which are alike, are seldom prepared twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "document_parse/canonical_document_record.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_record.h"

namespace zarvo {

// How many workers a walk may use, how many bytes of prepared files it may
// hold ahead of its writer, and how many files it may have reached ahead.
struct PreparedAheadLimits {
  size_t threads = 0;
  size_t bytes = 0;
  size_t files = 0;
};

inline constexpr size_t kPreparedAheadBytes = size_t{32} << 20;
inline constexpr size_t kPreparedAheadFiles = 512;

// The limits walks use: a few threads of the blocking pool (none on one
// core), unless a test set others.
PreparedAheadLimits prepared_ahead_limits();

// For tests: the limits of every walk while it lives, and what those walks
// did ahead of their writers.
class ScopedPreparedAheadLimits {
 public:
  // `after_prepared` runs on the worker after each file it prepared and kept.
  explicit ScopedPreparedAheadLimits(PreparedAheadLimits limits, std::function<void()> after_prepared = nullptr);
  ~ScopedPreparedAheadLimits();
  ScopedPreparedAheadLimits(const ScopedPreparedAheadLimits&) = delete;
  ScopedPreparedAheadLimits& operator=(const ScopedPreparedAheadLimits&) = delete;

  // The most bytes of prepared files held for a writer at once.
  size_t peak_held_bytes() const;
  // Files prepared by workers, kept for their writer.
  size_t files_prepared_ahead() const;
  // Files prepared by workers and dropped for lack of room.
  size_t files_dropped() const;
  // Worker jobs handed to the pool that have not ended.
  size_t workers_running() const;
};

// One file made ready for a walk's sink: nothing, the file's own failure
// (it is skipped), or its row with its blocks and their anchors made; or,
// when its blocks are made as they are handed over, its document.
struct PreparedSourceFile {
  std::optional<std::string> error;
  std::optional<CanonicalDocumentRow> row;
  bool visual = false;  // carries visual results: stored at once when handed over
  std::vector<DocumentBlockRecord> blocks;
  std::vector<std::vector<BlockAnchorSpan>> anchors;  // of `blocks`, when made
  std::optional<CanonicalDocument> document;
  // The stored document the file keeps unchanged (nothing else is set).
  std::optional<std::string> kept_document_id;
};

// The bytes a prepared file holds (its texts).
size_t prepared_source_file_bytes(const PreparedSourceFile& file);

// One ordered window of files.
class FilesPreparedAhead {
 public:
  // A worker's way to prepare a file (made once per worker, on its thread);
  // a failed Result is a fault of the walk, handed to the writer in order.
  using Preparer =
      std::function<Result<PreparedSourceFile>(const std::filesystem::path& root, const std::filesystem::path& file)>;

  FilesPreparedAhead(PreparedAheadLimits limits, std::function<Preparer()> make_preparer);
  // Takes no more work and waits for the files being prepared now.
  ~FilesPreparedAhead();
  FilesPreparedAhead(const FilesPreparedAhead&) = delete;
  FilesPreparedAhead& operator=(const FilesPreparedAhead&) = delete;

  // Appends a file to the order; `ahead`: a worker may prepare it, with
  // `estimate` bytes counted while it does. Its number, from 0.
  uint64_t add(std::filesystem::path root, std::filesystem::path file, size_t estimate, bool ahead);
  // The next file in order (by its number): what a worker prepared, or none
  // when the writer is to prepare it itself.
  std::optional<Result<PreparedSourceFile>> take(uint64_t number);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace zarvo
