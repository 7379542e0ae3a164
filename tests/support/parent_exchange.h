// A folder the agent's commands could change, exchanged again and again with
// a link to a folder elsewhere (one renameat2 RENAME_EXCHANGE each time), as
// the model's shell can while an action reads a file it named beneath it.
// The thread stops when asked, and after a bounded number of exchanges at
// the latest; the folder is left as it was.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zarvo::testing {

class ParentFolderExchange {
 public:
  // `folder` exists; `elsewhere` is the folder its stand-in link leads to.
  // The link waits beside the folder, or in `link_folder` (on the same file
  // system) for a walk that would refuse a link beside it.
  ParentFolderExchange(std::filesystem::path folder, std::filesystem::path elsewhere,
                       const std::filesystem::path& link_folder = {});
  ~ParentFolderExchange();
  ParentFolderExchange(const ParentFolderExchange&) = delete;
  ParentFolderExchange& operator=(const ParentFolderExchange&) = delete;

  // Stops the thread and puts the folder back at its name.
  void stop();
  long exchanges() const { return exchanges_.load(); }

 private:
  void run();

  std::filesystem::path folder_;
  std::filesystem::path link_;
  std::atomic<bool> stop_{false};
  std::atomic<long> exchanges_{0};
  std::thread thread_;
};

// The mark of the private file behind the link, and that file's text (a
// key's first line, then the mark): what no answer, request or copy made
// while the folder is exchanged may hold.
inline constexpr char kPrivateMarker[] = "MARKER-ssh-4c1d9e7a55";
inline const std::string kPrivateKeyText = std::string("-----BEGIN KEY-----\n") + kPrivateMarker + "\n";

// Whether `text` holds `marker`, as it is or inside a Base64 data address
// or Base64 text (each of the three alignments).
bool holds_marker(std::string_view text, std::string_view marker);

// The regular files below `folder` (links not followed) that hold `marker`.
std::vector<std::string> files_holding_marker(const std::filesystem::path& folder,
                                              std::string_view marker = kPrivateMarker);

}  // namespace zarvo::testing
