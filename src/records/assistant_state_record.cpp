// Default channel objects of the assistant state.
#include "records/assistant_state_record.h"

namespace zarvo {

Json default_feishu_channel() {
  return Json{
      {"enabled", false},         {"endpointPath", "/hooks/feishu/events"},
      {"receiveMode", "webhook"}, {"replyUsingChatId", true},
      {"webhookUrl", ""},         {"websocketRunning", false},
  };
}

Json default_relay_channel() {
  return Json{
      {"authToken", ""},
      {"enabled", true},
      {"endpointPath", "/hooks/channel/relay"},
      {"webhookUrl", ""},
  };
}

Json default_weixin_channel() {
  return Json{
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
}

Json default_knowledge_api_channel() {
  return Json{
      {"endpointPath", "/api/knowledge"},
      {"webhookUrl", ""},
  };
}

AssistantStateRecord default_assistant_state() { return AssistantStateRecord{}; }


template struct Codec<AssistantStateRecord>;

}  // namespace zarvo
