// Writing legacy database fixtures for the tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helpers/sqlite_statement.h"

namespace zarvo::testing {

// Runs the statements on a new or existing database file (its folder made).
inline void exec_sql(const std::filesystem::path& db, const std::string& sql) {
  std::filesystem::create_directories(db.parent_path());
  auto handle = open_database_file(db);
  ASSERT_TRUE(handle.ok()) << handle.error();
  Status done = handle->exec(sql);
  EXPECT_TRUE(done.ok()) << (done.ok() ? "" : done.error());
}

// The legacy memories (good and bad tag texts), tool results of session "c1"
// (success 2 and NULL) and an archive profile with one sample.
inline constexpr const char* kLegacyMemoriesToolsArchives = R"(
  create table user_memories (id text, content text, type text, tags text, created_at integer, updated_at integer);
  insert into user_memories values ('u1', 'likes tea', null, '["drink"]', 1, 2), ('u2', 'bad tags', 'fact', '{oops', 1, 3);
  create table session_tool_results (id text, session_id text, tool_name text, success integer, created_at integer);
  insert into session_tool_results values ('t1', 'c1', 'shell', 2, 1), ('t2', 'c1', 'read', null, 2);
  create table archive_profiles (id text, name text, tone_tags text, created_at integer, updated_at integer);
  insert into archive_profiles values ('p1', null, '["warm"]', 1, 2);
  create table archive_samples (id text, profile_id text, title text, is_featured integer, created_at integer);
  insert into archive_samples values ('x1', 'p1', 'Sample', 1, 1);
)";

}  // namespace zarvo::testing
