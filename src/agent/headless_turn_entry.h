// How a recorded turn of a headless runtime run is listed in the run's
// description.
#pragma once

#include <cstdint>
#include <string>

#include "json/json_write.h"

namespace zarvo {

struct HeadlessRunTurn {
  std::string id;
  std::int64_t at_millis = 0;
  std::string text;
};

// {at: RFC 3339 text (else the millisecond count), id, source "system", text}.
Json headless_turn_entry(const HeadlessRunTurn& turn);

}  // namespace zarvo
