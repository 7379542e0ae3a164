// The rich-post channels of the manuscripts router ("manuscripts:generate-
// richpost-page-plan" and the rest). The page engine is not built yet, so the
// table is empty and every name is declined.
#pragma once

#include <span>

#include "commands/channel_table.h"

namespace zarvo {

inline constexpr std::span<const ChannelEntry> kManuscriptsRichpostChannels = {};

}  // namespace zarvo
