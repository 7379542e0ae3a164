// What an image provider request needs of its caller beyond the settings:
// which local files its references may read, and whether the endpoint is the
// official service's gateway (which takes references as a JSON list).
#pragma once

#include "media_providers/reference_media.h"

namespace zarvo {

struct ImageRequestContext {
  ReferenceFileGate local_files;
  bool official_gateway = false;
};

}  // namespace zarvo
