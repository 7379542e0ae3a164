// The audio channels: microphone recording (the second router of the chain).
#include <array>

#include "commands/audio/audio_channels.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"audio:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"audio:start-recording", audio_start_recording},
    {"audio:stop-recording", audio_stop_recording},
    {"audio:cancel-recording", audio_cancel_recording},
    {"audio:get-capture-capability", audio_get_capture_capability},
    {"audio:open-microphone-settings", audio_open_microphone_settings},
});

}  // namespace

constinit const ChannelFamily kAudioFamily{"handle_audio_channel", kNameRules, kChannels};

}  // namespace zarvo
