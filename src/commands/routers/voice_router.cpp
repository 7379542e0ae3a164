// The voice channels (the third router of the chain).
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/voice/voice_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"voice:", "assets:bind-voice"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"voice:get", voice_get_channel},
    {"voice:list", voice_list_channel},
    {"voice:clone", voice_clone_channel},
    {"voice:speech", voice_speech_channel},
    {"voice:delete", voice_delete_channel},
    {"voice:bind-asset", voice_bind_asset_channel},
    {"voice:save-recording", voice_save_recording_channel},
    {"assets:bind-voice", voice_bind_asset_channel},
});

}  // namespace

constinit const ChannelFamily kVoiceFamily{"handle_voice_channel", kNameRules, kChannels};

}  // namespace zarvo
