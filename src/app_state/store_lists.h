// The store's members as seen from subsystem code: one accessor per list
// (chosen by element kind; every list of the store holds a different kind),
// the settings object and the active space id, over a forward-declared
// AppStore. Subsystem code reaches the store through these, so only
// app_state compiles the whole store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/boxed_list.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;
struct TorvaneStateRecord;
struct TorvaneScheduledTaskRecord;
struct RunnerStatusTexts;
struct AssistantStateRecord;
struct SessionToolResultRecord;
struct TorvaneJobDefinitionRecord;

// The type of the store list whose elements are T: a vector, but for the
// job definitions, which a run moves to the front of their long list: they
// stay in boxes, so a move shifts pointers, not records.
template <class T>
struct StoreListOf {
  using type = std::vector<T>;
};
template <>
struct StoreListOf<TorvaneJobDefinitionRecord> {
  using type = BoxedList<TorvaneJobDefinitionRecord>;
};
template <class T>
using StoreList = typename StoreListOf<T>::type;

// The store list whose elements are T (e.g. store_list<AdvisorRecord>).
template <class T>
StoreList<T>& store_list(AppStore& store);
template <class T>
const StoreList<T>& store_list(const AppStore& store);

// The list of one of the kinds a chat session owns (its header, messages,
// context, transcript records, checkpoints, tool results), for a change to
// the rows of `session_id` only: that session alone counts as changed, so the
// next save writes its files and index entry and nothing of the others. A
// change through `store_list` on these kinds counts every session as changed.
template <class T>
std::vector<T>& session_rows_for_change(AppStore& store, const std::string& session_id);
// The same list for a change that marks each session it touches itself
// (`mark_session_changed`, app_state/session_record_marks.h).
template <class T>
std::vector<T>& session_list_marked_by_caller(AppStore& store);

// Appends a message, a transcript record, a checkpoint or a tool result to
// its session's rows (that session counts as changed), telling the store
// writer the row was appended: a save of the session then copies under the
// store lock only the rows its last copy lacks. A change through
// `session_rows_for_change` on these kinds makes the next save copy that
// kind of the session whole.
template <class T>
void append_session_row(AppStore& store, T row);

// Appends a tool result to its session's rows (that session counts as
// changed), as `append_session_row` does. Unlike any other change of the tool results it leaves their
// generation as it was: the results before it stay as they were.
void append_session_tool_result(AppStore& store, SessionToolResultRecord record);
// The tool results' generation: it moves on with every change of the list
// but an append through `append_session_tool_result`, and whenever a store
// is made, copied or replaced. While it stays, the list's first elements up
// to any earlier length are the elements they were. The caller holds the store.
uint64_t session_tool_results_generation(const AppStore& store);
// The chat messages' generation: it moves on with every change that may
// reach them and whenever a store is made, copied or replaced. The caller
// holds the store.
uint64_t chat_messages_generation(const AppStore& store);

// The lists the store writer keeps an account of (the agent runs, their
// events and their log lines; the torvane job definitions and executions;
// the CLI executions; the collaboration tasks, the review dockets and the
// review decisions):
// the store file holds each element as the text the writer made of it, and
// a save turns into text only the elements the changes since the last save
// told of. A change through these tells what it did; a change through the
// plain `store_list` on a changeable store tells nothing, so the next save
// turns the whole lists into text, or (all but the agent run lists)
// compares them with what it last wrote (correct, but it costs the whole
// history). Reading through a changeable store ends the account too: read
// through `std::as_const`.
template <class T>
void append_to_store_list(AppStore& store, T element);
// The element at `position`, for a change in place (the change may go on
// until the store lock is released, as long as no erase of that list comes
// between).
template <class T>
T& store_element_to_change(AppStore& store, size_t position);
template <class T>
void erase_from_store_list(AppStore& store, size_t position);
// Only the torvane lists and the CLI executions: `element` goes in before
// `position` (at most the list's length).
template <class T>
void insert_into_store_list(AppStore& store, size_t position, T element);
// Only the CLI executions and environments: the list's generation
// (app_state/list_change_account.h). It moves on with every change of the
// list, told or not, and whenever a store is made, copied or replaced, and
// no two moments of any stores share one: what was found of a list at one
// number holds while the number stays.
template <class T>
uint64_t cli_list_generation(const AppStore& store);
// Only the job definitions: the element at `from` goes to `to` (its
// position once moved), told as its erase and its insert; only the elements
// between move.
template <class T>
void move_within_store_list(AppStore& store, size_t from, size_t to);

// The settings object (null in the empty default).
Json& store_settings(AppStore& store);
const Json& store_settings(const AppStore& store);

std::string& store_active_space_id(AppStore& store);
const std::string& store_active_space_id(const AppStore& store);

// The torvane runner state (one record, not a list).
// The changeable one draws a new generation of the runner state
// (`torvane_state_generation`).
TorvaneStateRecord& store_torvane_state(AppStore& store);
const TorvaneStateRecord& store_torvane_state(const AppStore& store);
uint64_t torvane_state_generation(const AppStore& store);
// The runner state's scheduled task at `position`, for a change of that task
// alone (the change may go on until the store lock is released): the
// runner state's generation moves on, and the store writer is told which
// task changed, so it turns only that one into text. Anything else of the
// runner state changes through the changeable `store_torvane_state`.
TorvaneScheduledTaskRecord& store_scheduled_task_to_change(AppStore& store, size_t position);
// The runner state for a change of its own members alone, never of its task
// lists or their tasks (the tick's stamps): the generation moves on, and
// what was kept for the tasks as they stood still holds for them (the
// scheduled tasks' positions, the status view's task texts, a sync of the
// job definitions with the tasks).
TorvaneStateRecord& store_runner_members_to_change(AppStore& store);
// The runner status view's texts kept beside the store, never stored
// (app_state/torvane_runner_status.h); they hold their own lock.
RunnerStatusTexts& runner_status_texts(const AppStore& store);

// The assistant daemon's settings and status (one record, not a list).
AssistantStateRecord& store_assistant_state(AppStore& store);
const AssistantStateRecord& store_assistant_state(const AppStore& store);

// Stamps the store with the import of the earlier product's data: when, and
// from which database file.
void set_store_legacy_import(AppStore& store, std::string imported_at, std::string source);
// When the earlier product's data were imported (none before any import).
const std::optional<std::string>& store_legacy_imported_at(const AppStore& store);

// An independent copy of the whole store, for a caller that saves it after
// the store lock is released.
std::shared_ptr<const AppStore> snapshot_app_store(const AppStore& store);

}  // namespace zarvo
