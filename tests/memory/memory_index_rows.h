// Reading and writing a memory index file with connections of the test's
// own, as another writer would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/sqlite_statement.h"

namespace zarvo::testing {

// The rows of one query as text, "|" between columns, NULL as "NULL".
inline std::vector<std::string> sql_rows(const std::filesystem::path& path, const std::string& sql) {
  std::vector<std::string> out;
  auto db = open_database_file(path);
  EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error());
  if (!db.ok()) return out;
  SqliteStatement stmt(*db, sql);
  EXPECT_TRUE(stmt.prepared().ok()) << db->last_error_text();
  while (stmt.step().value_or(false)) {
    std::string row;
    for (int i = 0; i < stmt.column_count(); ++i) {
      if (i) row += '|';
      auto text = stmt.lenient_text_view(i);
      row += text ? std::string(*text) : "NULL";
    }
    out.push_back(row);
  }
  return out;
}

// Runs the statements on the file.
inline void sql_exec(const std::filesystem::path& path, const std::string& sql) {
  auto db = open_database_file(path);
  ASSERT_TRUE(db.ok()) << db.error();
  Status done = db->exec(sql);
  EXPECT_TRUE(done.ok()) << (done.ok() ? "" : done.error());
}

}  // namespace zarvo::testing
