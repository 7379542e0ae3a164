// What the window lets a page record: the microphone only, and only for the
// application's own pages; no camera, no screen, and nothing for any other
// page the window might show.
#pragma once

#include <string_view>

namespace zarvo {

// The address every page of the application starts with.
inline constexpr const char kAppOrigin[] = "zarvo://app/";

bool window_grants_media(std::string_view page_uri, bool audio, bool video);

}  // namespace zarvo
