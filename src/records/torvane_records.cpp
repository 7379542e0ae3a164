// Defaults of the torvane runner state.
#include "records/torvane_records.h"

namespace zarvo {

// Built once and copied, like the assistant state's channel defaults.
Json default_torvane_heartbeat() {
  static const Json heartbeat{{"enabled", true},
                              {"intervalMinutes", 30},
                              {"reportToMainSession", true},
                              {"suppressEmptyReport", true}};
  return heartbeat;
}

TorvaneStateRecord default_torvane_state() { return TorvaneStateRecord{}; }


template struct Codec<TorvaneStateRecord>;
template struct Codec<TorvaneJobDefinitionRecord>;

}  // namespace zarvo
