// Why a registered document source's folder is not read, in the words the
// person reads on its row in 知识库, in the index's record and on a chat's
// knowledge card: the same reason everywhere, never a guess at who wrote
// the entry (an entry from before the seal and one the agent's commands
// wrote look alike).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

struct AppState;

// A folder registered before the app sealed the folders it adds.
inline constexpr const char* kSourceAddedByEarlierVersionText = "这个文件夹是旧版本添加的，需要你确认后才会读取";

// A folder whose path now leads elsewhere than where it led when it was
// added (where it leads is not said: the model reads this too).
inline constexpr const char* kSourceLeadsElsewhereText = "这个文件夹的路径现在通向别处，需要你确认后才会读取";

// The reason for a folder outside the workspace whose seal, `seal`, does
// not hold for where it lies: none or empty, an entry from before the seal;
// another, a path that now leads elsewhere.
std::string unsealed_source_text(const std::optional<std::string>& seal);

struct SourceFolderUnread {
  std::string reason;
  // The person may confirm it on its row (and the app seal it again).
  bool confirmable = false;
};

// Why the folder `root` of source `source_id` is not read, none when it is
// (it lies in the workspace, or its seal in `seals` holds for it). That it
// is gone is said of a folder named in the workspace (looked at with no link
// followed) or of the person's sealed pick; any other gets the unsealed
// reason whether or not something is there.
std::optional<SourceFolderUnread> source_folder_unread(AppState& state, std::string_view source_id,
                                                       const std::filesystem::path& root,
                                                       const std::map<std::string, std::string>& seals);

}  // namespace zarvo
