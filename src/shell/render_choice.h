// Whether the window's web view may composite with the GPU. Without a GPU,
// OpenGL falls back to a software rasteriser, and compositing a long page
// through it costs seconds of processor time; drawing without compositing
// costs a fraction of that.
#pragma once

#include <filesystem>

namespace zarvo {

// True when no GPU render node ("renderD*") is in `dri_folder` (normally
// /dev/dri), or when software OpenGL is forced (`libgl_always_software` is
// the LIBGL_ALWAYS_SOFTWARE variable: set and not "0" or empty).
bool rendering_is_software_only(const std::filesystem::path& dri_folder, const char* libgl_always_software);

}  // namespace zarvo
