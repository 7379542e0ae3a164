// The torvane channels built so far: the lists of the scheduler's job
// definitions and executions. Every other "torvane:" name travels on down the
// chain.
#include <array>

#include "app_state/store_access.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "scheduler/job_execution_record.h"
#include "torvane/torvane_records.h"

namespace zarvo {

namespace {

template <class Record>
Result<Json> list_store_records(AppState& state) {
  return with_store(state, [](const AppStore& store) {
    Json list = Json::array();
    for (const Record& record : store_list<Record>(store)) list.push_back(record_to_value(record));
    return list;
  });
}

// Every definition and every execution (archived ones included), in store
// order, in their value forms.
Result<Json> list_torvane_job_definitions(AppState& state, const Json&) {
  return list_store_records<TorvaneJobDefinitionRecord>(state);
}
Result<Json> list_torvane_job_executions(AppState& state, const Json&) {
  return list_store_records<TorvaneJobExecutionRecord>(state);
}

constexpr auto kNameRules = std::to_array<std::string_view>({"torvane:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"torvane:runner-list-job-definitions", list_torvane_job_definitions},
    {"torvane:runner-list-job-executions", list_torvane_job_executions},
});

}  // namespace

constinit const ChannelFamily kTorvaneFamily{"handle_torvane_channel", kNameRules, kChannels};

}  // namespace zarvo
