// What the channel bodies need of the desktop: the clipboard, the folder
// chooser, the resource folder, showing notifications and opening paths and
// links. The window shell installs its GTK forms (run on the main loop); the
// headless shell and tests install their own. Without an installed form the
// service answers plainly that it is unavailable.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "file_refs/opened_files.h"

namespace zarvo {

// A media picture of a page, opened and judged before the renderer runs.
using RichpostMediaFile = std::shared_ptr<const OpenedFile>;

// The rich-post pages to draw: page files (real paths inside the package
// folder's real path), the type scales, and the media picture a page names
// (the file opened once and judged, or the refusal). The renderer asks it on
// the main loop: it must answer without waiting (no store lock), and the
// picture is read through that descriptor, never by its name.
struct RichpostRenderBatch {
  std::filesystem::path package_dir;
  // The package folder opened once (the channel's own opening): the page
  // files, sheets and fonts are opened beneath its descriptor, so a folder
  // above the package exchanged for a link meanwhile leads nowhere else.
  // Without it nothing of the package is served.
  std::shared_ptr<const OpenedFolder> package_folder;
  std::vector<std::filesystem::path> page_files;
  double font_scale = 1;
  double line_height_scale = 1;
  std::function<Result<RichpostMediaFile>(const std::filesystem::path&)> confine_media;
};

inline constexpr const char* kPageRenderingUnavailable = "page rendering is not available without a desktop session";

struct DesktopServices {
  std::function<Result<std::string>()> read_clipboard_text;
  std::function<Status(const std::string& text)> write_clipboard_text;
  // Chosen folders (empty when cancelled).
  std::function<Result<std::vector<std::string>>(const std::string& title)> pick_folder;
  // Chosen files, or one chosen folder in folder mode (empty when cancelled).
  std::function<Result<std::vector<std::string>>(const std::string& title, bool folder_mode, bool multiple)>
      open_file_dialog;
  // The chosen save path (none when cancelled).
  std::function<Result<std::optional<std::string>>(const std::string& title, const std::string& proposed_name,
                                                   const std::optional<std::filesystem::path>& initial_dir)>
      save_file_dialog;
  std::function<Result<std::filesystem::path>()> resource_dir;
  std::function<Status(const std::string& title, const std::optional<std::string>& body,
                       const std::optional<std::string>& sound)>
      show_notification;
  // Hands a checked path or http(s) link to the system's opener.
  std::function<Status(const std::string& target)> open_target;
  // Puts a local image file's picture on the clipboard: true when copied,
  // false when the file does not decode as a picture (the caller falls back
  // to a helper program), an error when the clipboard refused it.
  std::function<Result<bool>(const std::filesystem::path& image)> copy_clipboard_image;
  // Each page file of the batch drawn as a 1080 × 1440 PNG, in order.
  std::function<Result<std::vector<std::string>>(const RichpostRenderBatch& batch)> render_richpost_pages;
};

// Replaces the installed services (members left empty keep their defaults).
void install_desktop_services(DesktopServices services);
DesktopServices current_desktop_services();

// The default opener: xdg-open with an argument list, not waited for.
Status open_with_system_handler(const std::string& target);

}  // namespace zarvo
