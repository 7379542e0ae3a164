// The idle indexing status.
#include "knowledge/indexing_status.h"

namespace zarvo {

Json indexing_status_snapshot() {
  return Json{{"isIndexing", false},          {"totalQueueLength", 0},
              {"activeItems", Json::array()}, {"queuedItems", Json::array()},
              {"processedCount", 0},          {"totalStats", {{"vectors", 0}, {"documents", 0}}}};
}

}  // namespace zarvo
