// The collaboration index stays true to the lists: random sequences of every
// kind of change, each followed by a comparison of what the index answers
// with a plain scan of the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "collab/collab_positions.h"
#include "collab/collab_fixture.h"
#include "collab/collab_lifecycle.h"
#include "collab/collab_mailbox.h"
#include "collab/collab_reports.h"
#include "collab/collab_tasks.h"
#include "collab/collab_dockets.h"

namespace zarvo {
namespace {

using test::kCollabTime;

template <class Record>
std::vector<uint32_t> scanned_positions(const AppStore& store, const std::string& key) {
  std::vector<uint32_t> out;
  const auto& list = store_list<Record>(store);
  for (size_t i = 0; i < list.size(); ++i) {
    if (collab_index_key(list[i]) == key) out.push_back(static_cast<uint32_t>(i));
  }
  return out;
}

template <class Record>
void expect_list_indexed(const AppStore& store, const std::vector<std::string>& keys, const std::string& step) {
  for (const auto& key : keys) {
    EXPECT_EQ(collab_session_positions<Record>(store, key), scanned_positions<Record>(store, key))
        << step << " " << key;
  }
  std::set<std::string> ids;
  for (const auto& record : store_list<Record>(store)) ids.insert(record.id);
  for (const auto& id : ids) EXPECT_TRUE(collab_id_taken<Record>(store, id)) << step << " " << id;
  EXPECT_EQ(collab_list_index<Record>(store).ids.size(), ids.size()) << step;
}

// The first record of the list with this id.
template <class Record>
const Record* first_of_id(const std::vector<Record>& list, const std::string& id) {
  for (const auto& record : list)
    if (record.id == id) return &record;
  return nullptr;
}

// What the indexed lookups answer, compared with the first match of a scan.
void expect_lookups_true(AppStore& store, const std::vector<std::string>& sessions, const std::string& step) {
  for (const auto& session_id : sessions) {
    const CollabSessionRecord* scanned = nullptr;
    for (const auto& session : store.collab_sessions) {
      if (session.id == session_id) {
        scanned = &session;
        break;
      }
    }
    EXPECT_EQ(find_collab_session(std::as_const(store), session_id), scanned) << step;
    for (const auto& member : store.collab_members) {
      EXPECT_EQ(find_session_member(std::as_const(store), session_id, member.id),
                find_session_member(store.collab_members, session_id, member.id))
          << step;
    }
    for (const auto& task : store.collab_tasks) {
      const CollabTaskRecord* first = nullptr;
      for (const auto& candidate : store.collab_tasks) {
        if (candidate.id == task.id && candidate.session_id == session_id) {
          first = &candidate;
          break;
        }
      }
      EXPECT_EQ(find_session_task(store, session_id, task.id), first) << step;
    }
    size_t in_mailbox = 0;
    for (const auto& message : store.collab_mailbox_messages) in_mailbox += message.session_id == session_id;
    EXPECT_EQ(collab_query_mailbox(store, session_id, std::nullopt, std::nullopt, false, std::nullopt).size(),
              in_mailbox)
        << step;
  }
  for (const auto& task : store.collab_tasks)
    EXPECT_EQ(find_collab_task(std::as_const(store), task.id), first_of_id(store.collab_tasks, task.id)) << step;
  EXPECT_EQ(find_collab_task(std::as_const(store), "collab-task-missing"), nullptr) << step;
  for (const auto& docket : store.review_dockets) {
    const ReviewDocketRecord* first = first_of_id(store.review_dockets, docket.id);
    EXPECT_EQ(find_review_docket(std::as_const(store), docket.id), first) << step;
    EXPECT_EQ(find_review_docket(store, docket.id), first) << step;
  }
  EXPECT_EQ(find_review_docket(std::as_const(store), "review-docket-missing"), nullptr) << step;
}

struct Operation {
  const char* name;
  std::function<void(AppStore&, std::mt19937&, std::vector<std::string>&)> run;
};

template <class T>
const T& pick(std::mt19937& random, const std::vector<T>& items) {
  return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(random)];
}

std::vector<std::string> member_ids(const AppStore& store, const std::string& session_id) {
  std::vector<std::string> out;
  for (const auto& member : store.collab_members) {
    if (member.session_id == session_id) out.push_back(member.id);
  }
  return out;
}

std::vector<std::string> task_ids(const AppStore& store, const std::string& session_id) {
  std::vector<std::string> out;
  for (const auto& task : store.collab_tasks) {
    if (task.session_id == session_id) out.push_back(task.id);
  }
  return out;
}

const std::vector<Operation>& operations() {
  static const std::vector<Operation> table = {
      {"create session",
       [](AppStore& store, std::mt19937&, std::vector<std::string>& sessions) {
         sessions.push_back(collab_create_session(store, Json{{"title", "团队"}}).id);
       }},
      {"ensure coordinator",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         ASSERT_TRUE(collab_ensure_coordinator(store, pick(random, sessions)).ok());
       }},
      {"add member",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         ASSERT_TRUE(
             collab_add_member(store, Json{{"sessionId", pick(random, sessions)}, {"displayName", "成员"}}).ok());
       }},
      {"create task",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         ASSERT_TRUE(collab_create_task(store, Json{{"sessionId", pick(random, sessions)}, {"title", "任务"}}).ok());
       }},
      {"retry task",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         const std::string& session_id = pick(random, sessions);
         auto tasks = task_ids(store, session_id);
         if (tasks.empty()) return;
         const std::string& task_id = pick(random, tasks);
         (void)collab_apply_task_lifecycle(store, Json{{"sessionId", session_id}, {"taskId", task_id}}, "fail");
         (void)collab_retry_task(store, Json{{"sessionId", session_id}, {"taskId", task_id}});
       }},
      {"send message",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         const std::string& session_id = pick(random, sessions);
         Json payload = {{"sessionId", session_id}, {"body", "你好"}};
         auto members = member_ids(store, session_id);
         if (!members.empty()) payload["toMemberId"] = pick(random, members);
         ASSERT_TRUE(collab_send_message(store, payload).ok());
       }},
      {"send to another session's member (refused)",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         const std::string& session_id = pick(random, sessions);
         for (const auto& member : store.collab_members) {
           if (member.session_id == session_id) continue;
           EXPECT_FALSE(collab_send_message(store, Json{{"sessionId", session_id}, {"toMemberId", member.id}}).ok());
           return;
         }
       }},
      {"read mailbox",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         ASSERT_TRUE(collab_read_mailbox(store, Json{{"sessionId", pick(random, sessions)}, {"limit", 3}}).ok());
       }},
      {"clean up mailbox",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         const std::string& session_id = pick(random, sessions);
         ASSERT_TRUE(collab_read_mailbox(store, Json{{"sessionId", session_id}}).ok());
         ScopedCollabClock later(collab_now() + 8LL * 86'400'000);
         collab_cleanup_mailbox(store, session_id, 1);
       }},
      {"submit report",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         const std::string& session_id = pick(random, sessions);
         auto members = member_ids(store, session_id);
         if (members.empty()) return;
         Json payload = {{"sessionId", session_id}, {"memberId", pick(random, members)}, {"summary", "进展"}};
         auto tasks = task_ids(store, session_id);
         if (!tasks.empty()) payload["taskId"] = pick(random, tasks);
         ASSERT_TRUE(collab_submit_report(store, payload).ok());
       }},
      {"reports past a task's bound (archived from the middle)",
       [](AppStore& store, std::mt19937& random, std::vector<std::string>& sessions) {
         const std::string& session_id = pick(random, sessions);
         auto members = member_ids(store, session_id);
         auto tasks = task_ids(store, session_id);
         if (members.empty() || tasks.empty()) return;
         Json payload = {{"sessionId", session_id}, {"memberId", members.front()}, {"taskId", tasks.front()}};
         for (size_t i = 0; i <= kReportsKeptPerTask; ++i) ASSERT_TRUE(collab_submit_report(store, payload).ok());
       }},
      {"last message taken off",
       [](AppStore& store, std::mt19937&, std::vector<std::string>&) {
         if (!store.collab_mailbox_messages.empty()) store.collab_mailbox_messages.pop_back();
       }},
      {"middle record replaced by a new last one",
       [](AppStore& store, std::mt19937&, std::vector<std::string>&) {
         auto& messages = store.collab_mailbox_messages;
         if (messages.size() < 3) return;
         CollabMailboxMessageRecord moved = messages[messages.size() / 2];
         moved.id += "-moved";
         messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(messages.size() / 2));
         messages.push_back(moved);
       }},
      // Its id repeats one already there when a docket was taken out within
      // the same millisecond: a list that holds an id twice, as a file edited
      // by hand may, still answers the first record of it.
      {"docket added",
       [](AppStore& store, std::mt19937&, std::vector<std::string>& sessions) {
         ReviewDocketRecord docket;
         docket.id =
             "review-docket-" + std::to_string(store.review_dockets.size()) + "-" + std::to_string(collab_now());
         docket.session_id = sessions.front();
         store.review_dockets.push_back(docket);
       }},
      {"docket taken from the middle",
       [](AppStore& store, std::mt19937&, std::vector<std::string>&) {
         auto& dockets = store.review_dockets;
         if (dockets.size() >= 3) dockets.erase(dockets.begin() + static_cast<std::ptrdiff_t>(dockets.size() / 2));
       }},
      {"dockets and tasks put in the other order",
       [](AppStore& store, std::mt19937&, std::vector<std::string>&) {
         std::reverse(store.review_dockets.begin(), store.review_dockets.end());
         std::reverse(store.collab_tasks.begin(), store.collab_tasks.end());
         mark_collab_list_changed<CollabTaskRecord>(store);
       }},
      {"task taken from the middle",
       [](AppStore& store, std::mt19937&, std::vector<std::string>&) {
         auto& tasks = store.collab_tasks;
         if (tasks.size() < 3) return;
         tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(tasks.size() / 2));
         mark_collab_list_changed<CollabTaskRecord>(store);
       }},
      {"store copied",
       [](AppStore& store, std::mt19937&, std::vector<std::string>&) {
         AppStore copy = store;
         store = copy;
       }},
      {"store moved",
       [](AppStore& store, std::mt19937&, std::vector<std::string>&) {
         AppStore moved = std::move(store);
         store = std::move(moved);
       }},
      {"clock moves on", [](AppStore&, std::mt19937&, std::vector<std::string>&) {}},
  };
  return table;
}

TEST(CollabIndex, StaysTrueAcrossRandomSequencesOfEveryOperation) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    AppStore store;
    int64_t now = kCollabTime;
    std::vector<std::string> sessions;
    {
      ScopedCollabClock clock(now);
      sessions.push_back(collab_create_session(store, Json::object()).id);
    }
    const auto& table = operations();
    std::vector<size_t> used(table.size());
    for (int step = 0; step < 300; ++step) {
      size_t chosen = std::uniform_int_distribution<size_t>(0, table.size() - 1)(random);
      // Same-millisecond calls exercise the numbered ids; now and then time moves on.
      if (std::uniform_int_distribution<int>(0, 3)(random) == 0) ++now;
      ScopedCollabClock clock(now);
      std::string label = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + table[chosen].name;
      table[chosen].run(store, random, sessions);
      ++used[chosen];
      std::vector<std::string> keys = sessions;
      keys.push_back("collab-session-missing");
      expect_list_indexed<CollabSessionRecord>(store, keys, label);
      expect_list_indexed<CollabMemberRecord>(store, keys, label);
      expect_list_indexed<CollabTaskRecord>(store, keys, label);
      expect_list_indexed<CollabMailboxMessageRecord>(store, keys, label);
      expect_list_indexed<CollabProgressReportRecord>(store, keys, label);
      expect_lookups_true(store, keys, label);
      if (::testing::Test::HasFailure()) return;
    }
    for (size_t i = 0; i < table.size(); ++i) EXPECT_GT(used[i], 0u) << table[i].name;
  }
}

}  // namespace
}  // namespace zarvo
