// A tool round's files written beside the work that follows the round: a
// round whose calls all change nothing is written while the next request is
// made ready and sent; a round that may have changed something is on the
// disk before the model is asked again; and any round before the next tool
// runs, the message lists change or the turn ends (`wait`), as is what was
// made ready of the lists beside the first request (`prepare`).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/beside_work.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

class RoundFilesWrite {
 public:
  // A call of the round in progress, as it is run.
  void note_call(std::string_view tool_name, const Json& arguments);
  // Starts the round's write on a thread of the blocking pool (kept between
  // rounds). What `write` reads stays unchanged until `wait` returns.
  void start(std::function<Status()> write);
  // Just before the next request leaves: waits for a round that may have
  // changed something.
  Status before_request();
  // Waits for the last round's files; their write's failure is returned.
  Status wait();
  // Reads what the first round's write needs of the files while the first
  // request is out; done by the end of the turn at the latest.
  void read_ahead(std::function<void()> read);
  // Makes ready what the first round's write needs of the message lists
  // while the first request is out; `wait` waits for it, so it may read the
  // lists until they next change.
  void prepare(std::function<void()> work);

 private:
  // Each taken up by a pool thread, or by the wait for it.
  PooledWork read_ahead_;
  PooledWork prepared_;
  // Whether a call of the round in progress may have changed anything.
  bool changes_ = false;
  // Whether the round being written must be on the disk before the next request.
  bool must_land_ = false;
  PooledWork write_;
  std::shared_ptr<Status> written_;
};

}  // namespace zarvo
