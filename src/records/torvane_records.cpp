// Defaults of the torvane runner state.
#include "records/torvane_records.h"

namespace zarvo {

Json default_torvane_heartbeat() {
  return Json{{"enabled", true}, {"intervalMinutes", 30}, {"reportToMainSession", true}, {"suppressEmptyReport", true}};
}

TorvaneStateRecord default_torvane_state() { return TorvaneStateRecord{}; }


template struct Codec<TorvaneStateRecord>;
template struct Codec<TorvaneJobDefinitionRecord>;

}  // namespace zarvo
