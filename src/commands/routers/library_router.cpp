// The knowledge library channels. Their bodies are not part of this build yet, so the family owns no channel and every
// name travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"knowledge:", "media:", "cover:", "animation-elements:"});

}  // namespace

// The table stays empty until the first body is built.
constinit const ChannelFamily kLibraryFamily{"handle_library_channel", kNameRules, {}};

}  // namespace zarvo
