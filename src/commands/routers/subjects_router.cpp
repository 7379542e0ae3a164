// The subject channels. Their bodies are not part of this build yet, so the family owns no channel and every name
// travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"subjects:"});

}  // namespace

// The table stays empty until the first body is built.
constinit const ChannelFamily kSubjectsFamily{"handle_subjects_channel", kNameRules, {}};

}  // namespace zarvo
