// The listing entry of a headless run's turn.
#include "agent/headless_turn_entry.h"

#include "helpers/time_texts.h"

namespace zarvo {

Json headless_turn_entry(const HeadlessRunTurn& turn) {
  std::optional<std::string> at = millis_to_rfc3339(turn.at_millis);
  return Json{{"at", at.value_or(std::to_string(turn.at_millis))},
              {"id", turn.id},
              {"source", "system"},
              {"text", turn.text}};
}

}  // namespace zarvo
