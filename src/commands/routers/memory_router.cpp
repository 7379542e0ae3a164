// The memory channels (asked by the workspace data router before its own). Their bodies are not part of this build
// yet, so the family owns no channel and every name travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"memory:"});

}  // namespace

// The table stays empty until the first body is built.
constinit const ChannelFamily kMemoryFamily{"handle_memory_channel", kNameRules, {}};

}  // namespace zarvo
