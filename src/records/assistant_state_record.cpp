// Default channel objects of the assistant state. Each is built once and
// copied: every store starts from them.
#include "records/assistant_state_record.h"

namespace zarvo {

Json default_feishu_channel() {
  static const Json channel{
      {"enabled", false},         {"endpointPath", "/hooks/feishu/events"},
      {"receiveMode", "webhook"}, {"replyUsingChatId", true},
      {"webhookUrl", ""},         {"websocketRunning", false},
  };
  return channel;
}

Json default_relay_channel() {
  static const Json channel{
      {"authToken", ""},
      {"enabled", true},
      {"endpointPath", "/hooks/channel/relay"},
      {"webhookUrl", ""},
  };
  return channel;
}

Json default_weixin_channel() {
  static const Json channel{
      {"accountId", ""},
      {"authToken", ""},
      {"autoStartSidecar", false},
      {"availableAccountIds", Json::array()},
      {"connected", false},
      {"cursorFile", ""},
      {"enabled", false},
      {"endpointPath", "/hooks/weixin/relay"},
      {"sidecarArgs", Json::array()},
      {"sidecarCommand", ""},
      {"sidecarCwd", ""},
      {"sidecarEnv", Json::object()},
      {"sidecarRunning", false},
      {"stateDir", ""},
      {"webhookUrl", ""},
  };
  return channel;
}

Json default_knowledge_api_channel() {
  static const Json channel{
      {"endpointPath", "/api/knowledge"},
      {"webhookUrl", ""},
  };
  return channel;
}

AssistantStateRecord default_assistant_state() { return AssistantStateRecord{}; }


template struct Codec<AssistantStateRecord>;

}  // namespace zarvo
