// The direct image and video generation channels (the nineteenth router).
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/generation/generate_direct.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"image-gen:generate", "video-gen:generate"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"image-gen:generate", image_gen_generate},
    {"video-gen:generate", video_gen_generate},
});

}  // namespace

constinit const ChannelFamily kGenerateFamily{"handle_generate_channel", kNameRules, kChannels};

}  // namespace zarvo
