// Whether the workspace root the app holds still stands at its path. A root
// renamed or deleted while the app runs (in a file manager, by a sync tool)
// keeps its descriptor, so writes beneath it would follow the folder where
// it went, or fail on a folder that is gone, while anything reaching the old
// name would make an empty folder there again. Each time the held root is
// handed out, and at each turn of the folder watcher, the folder at its path
// is compared with the one held (device and inode): where they differ,
// nothing is made by name, every change is refused with one reason the
// person can act on, and the window is told once.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// The refusal of every change while the held root is no longer at its path.
inline constexpr std::string_view kWorkspaceRootLostText =
    "工作区文件夹已被移动或删除；请在 设置 → 工作区目录 里重新选择它";
// The event the window shows once per loss: {"path", "message"}.
inline constexpr std::string_view kWorkspaceRootLostEvent = "workspace:root-lost";

// `held` is the root this process holds at its path from now on (what was
// known of that path before, a loss already told included, is replaced).
void note_held_workspace_root(const HeldFolder& held);
// The root held at `path` is no longer this process's (a space or a
// workspace folder moved on).
void forget_held_workspace_root(const std::filesystem::path& path);

// The paths of the roots this process holds now (the runs write them).
std::vector<std::filesystem::path> held_workspace_root_paths();

// The root this process holds at `root`'s path: none when it holds none
// there; while the folder at the path is still the one held (its device
// and inode), that folder, opened and judged by its identity, with the
// links trusted there; else the
// refusal (the window told the first time). A root inside a held one that
// is lost is refused too: it lies in the folder that went.
Result<std::optional<HeldFolder>> standing_held_root(const std::filesystem::path& root);
// The links the person trusted at the app folders of the root held at
// `root`'s path, as the settings held them when the root was last handed
// out or a trust was given or taken back (none: `nullptr`). The roads that
// know a space's root only by its path (the memory files) follow them.
void note_held_root_link_trust(const std::filesystem::path& root, std::shared_ptr<const FolderLinkTrust> trust);
// Whether a folder may be made at `root` by its name: refused when a held
// root that is lost lies at, inside or around it and `root` is missing, so
// the old name of a moved folder is never made again.
Status may_make_root_by_name(const std::filesystem::path& root);

// Whether an error's text is that refusal.
bool is_workspace_root_lost(std::string_view error_text);

}  // namespace zarvo
