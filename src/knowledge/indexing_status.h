// The indexing status the front end is told at start-up: the index runs no
// queue, so it is always the idle object.
#pragma once

#include "json/json_write.h"

namespace zarvo {

// {"isIndexing": false, "totalQueueLength": 0, "activeItems": [],
//  "queuedItems": [], "processedCount": 0, "totalStats": {"vectors": 0, "documents": 0}}
Json indexing_status_snapshot();

}  // namespace zarvo
