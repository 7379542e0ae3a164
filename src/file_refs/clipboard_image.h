// Putting a local image file's picture on the system clipboard, read from
// the file opened and judged (never its name again). The window hands in
// its native copier (the GTK clipboard, run on the main loop), which loads
// the descriptor's name; without it, or when the picture does not decode,
// the file goes by the extension of the name it was given (png, jpeg, gif)
// on standard input to "wl-copy" under Wayland or "xclip" under X.
#pragma once

#include <filesystem>
#include <functional>

#include "core/result.h"
#include "file_refs/opened_files.h"

namespace zarvo {

// true: copied; false: the file did not decode as a picture; an error: the
// clipboard refused it (no fallback then).
using NativeImageClipboard = std::function<Result<bool>(const std::filesystem::path& path)>;

Status copy_image_to_clipboard(const OpenedFile& image, const std::filesystem::path& named,
                               const NativeImageClipboard& native = {});

}  // namespace zarvo
