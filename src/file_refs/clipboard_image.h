// Putting a local image file's picture on the system clipboard. The window
// hands in its native copier (the GTK clipboard, run on the main loop);
// without it, or when the picture does not decode, the file goes by its
// extension (png, jpeg, gif) to "wl-copy" under Wayland or "xclip" under X.
#pragma once

#include <filesystem>
#include <functional>

#include "core/result.h"

namespace zarvo {

// true: copied; false: the file did not decode as a picture; an error: the
// clipboard refused it (no fallback then).
using NativeImageClipboard = std::function<Result<bool>(const std::filesystem::path& path)>;

Status copy_image_to_clipboard(const std::filesystem::path& path, const NativeImageClipboard& native = {});

}  // namespace zarvo
