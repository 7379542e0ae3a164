// The new files of one batch written beneath a folder held open and flushed
// together: a file whose name is free is written through a fresh temporary
// beside it, its bytes sent on to the disk at once, put in place with no
// replacement and kept open; `sync` then waits for each one's bytes and
// flushes the folder's names once. A file that replaces another is written
// and flushed before its rename as always (`HeldFolder::write_file`), so
// nothing a file held before is ever at risk. A link on the way is refused,
// never followed, and a link at the name is replaced as the link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"

namespace zarvo {

class HeldNewFiles {
 public:
  // Without `together`, every file is flushed before its rename.
  explicit HeldNewFiles(HeldFolder folder, bool together = true) : folder_(std::move(folder)), together_(together) {}
  ~HeldNewFiles() { (void)sync(); }
  HeldNewFiles(const HeldNewFiles&) = delete;
  HeldNewFiles& operator=(const HeldNewFiles&) = delete;

  // `bytes` as the file `name` (one plain name) of the folder; whether a
  // file was there before.
  Result<bool> write(const std::string& name, std::string_view bytes, int mode = 0644);
  // The new files' bytes and the folder's names flushed.
  Status sync();

 private:
  HeldFolder folder_;
  bool together_;
  std::vector<OwnedFd> kept_;
};

}  // namespace zarvo
