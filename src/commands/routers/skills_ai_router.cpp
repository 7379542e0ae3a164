// The skill and AI role channels: the skills list and switches, invocation,
// authoring, installs and the marketplace, and the three AI channels.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/skills_ai/skills_ai_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({
    "skills:",
    "ai:roles:list",
    "ai:detect-protocol",
    "ai:test-connection",
});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"skills:list", skills_list},
    {.name = "skills:save", .body = nullptr, .caller_body = skills_save},
    {"skills:invoke", skills_invoke},
    {.name = "skills:create", .body = nullptr, .caller_body = skills_create},
    {"skills:enable", skills_enable},
    {"ai:roles:list", ai_roles_list},
    {"skills:disable", skills_disable},
    {"skills:uninstall", skills_uninstall},
    {"skills:marketplace", skills_marketplace},
    {"ai:detect-protocol", ai_detect_protocol},
    {"ai:test-connection", ai_test_connection},
    {"skills:market-install", skills_market_install},
    {.name = "skills:install-from-repo", .body = nullptr, .caller_body = skills_install_from_repo},
});

}  // namespace

constinit const ChannelFamily kSkillsAiFamily{"handle_skills_ai_channel", kNameRules, kChannels};

}  // namespace zarvo
