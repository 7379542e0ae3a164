// The manuscript channels. Their bodies are not part of this build yet, so the
// family owns no channel; the chain refuses every "manuscripts:" name that no
// manuscripts table takes (see dispatch.cpp), so such names never travel on.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"manuscripts:"});

}  // namespace

// The table stays empty until the first body is built.
constinit const ChannelFamily kManuscriptsFamily{"handle_manuscripts_channel", kNameRules, {}};

}  // namespace zarvo
