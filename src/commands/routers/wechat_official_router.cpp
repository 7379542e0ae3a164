// The WeChat official account family: binding, unbinding, the bound
// accounts' status and publishing a draft. Any other "wechat-official:" name
// is not this family's and travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/wechat_official/wechat_official_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"wechat-official:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"wechat-official:bind", wechat_official_bind},
    {"wechat-official:unbind", wechat_official_unbind},
    {"wechat-official:get-status", wechat_official_get_status},
    {"wechat-official:create-draft", wechat_official_create_draft},
});

}  // namespace

constinit const ChannelFamily kWechatOfficialFamily{"handle_wechat_official_channel", kNameRules, kChannels};

}  // namespace zarvo
