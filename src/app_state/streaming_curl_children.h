// The curl children of streamed model requests, one per chat session, so a
// cancel from outside the turn can end a request that is waiting on the
// network. Locks: the map's first, then a child's; never the other way.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include "core/lock.h"

namespace zarvo {

struct AppState;

// A started curl in its own process group (the group id is its pid). Once
// `reaped`, the id may belong to another process and is never signalled.
struct CurlProcess {
  pid_t pid = -1;
  bool reaped = false;
};

// The child behind its own lock, shared by the turn that started it and the
// registry; whoever holds the lock may kill it or wait for it.
using SharedCurlChild = Guarded<CurlProcess>;

std::shared_ptr<SharedCurlChild> make_shared_curl_child(pid_t pid);

struct StreamingCurlChildren {
  Guarded<std::map<std::string, std::shared_ptr<SharedCurlChild>>> by_session{
      broken_lock_text("streaming curl children")};
};

// Ends the whole process group with SIGKILL unless it was reaped; the caller
// holds the child's lock. Errors of the kill are of no use to anyone.
void kill_curl_process(CurlProcess& process);

// Replaces the session's entry (an older child is dropped, not killed). A
// broken map lock skips the registration: the request goes on uncancellable.
void register_streaming_curl_child(const AppState& state, const std::string& session_id,
                                   std::shared_ptr<SharedCurlChild> child);
// Removes the session's entry when it is still this child, so the end of an
// older request never unregisters a newer one.
void unregister_streaming_curl_child(const AppState& state, const std::string& session_id,
                                     const std::shared_ptr<SharedCurlChild>& child);

// The cancel path: under the map's lock, kills the session's registered
// child. A broken lock of the map or of the child skips the kill.
void kill_streaming_curl_child(const AppState& state, const std::string& session_id);

}  // namespace zarvo
