// The value forms of the collaboration records, as trees and as texts.
#include "collab/collab_values.h"

#include "collab/collab_tasks.h"

namespace zarvo {

Json collab_session_snapshot_to_value(const CollabSessionSnapshot& snapshot) {
  return Json{{"session", record_to_value(snapshot.session)},
              {"members", collab_values(snapshot.members)},
              {"tasks", collab_values(snapshot.tasks)},
              {"mailbox", collab_values(snapshot.mailbox)},
              {"reports", collab_values(snapshot.reports)}};
}

namespace {

void write_task_values(std::string& out, const std::vector<const CollabTaskRecord*>& tasks) {
  out.push_back('[');
  bool first = true;
  for (const CollabTaskRecord* task : tasks) {
    if (!first) out.push_back(',');
    first = false;
    // Tasks are stored with their defaults; only an old or hand-made one is
    // copied to be shown with them.
    if (task_lacks_defaults(*task)) {
      CollabTaskRecord filled = *task;
      fill_task_defaults(filled);
      write_value_text(out, filled);
    } else {
      write_value_text(out, *task);
    }
  }
  out.push_back(']');
}

}  // namespace

std::string collab_task_values_text(const std::vector<const CollabTaskRecord*>& tasks) {
  std::string out;
  write_task_values(out, tasks);
  return out;
}

std::string collab_session_view_text(const CollabSessionView& view) {
  // The snapshot's members in the order its object writes them: sorted.
  std::string out = "{\"mailbox\":";
  write_value_text_array(out, view.mailbox);
  out += ",\"members\":";
  write_value_text_array(out, view.members);
  out += ",\"reports\":";
  write_value_text_array(out, view.reports);
  out += ",\"session\":";
  write_value_text(out, *view.session);
  out += ",\"tasks\":";
  write_task_values(out, view.tasks);
  out.push_back('}');
  return out;
}

}  // namespace zarvo
