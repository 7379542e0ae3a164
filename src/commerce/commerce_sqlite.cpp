// The commerce database's statement tools, savepoints and writes.
#include "commerce/commerce_sqlite.h"

#include <cassert>

namespace zarvo {

std::unique_lock<std::mutex> take_commerce_write_turn() {
  static std::mutex turn;
  return std::unique_lock<std::mutex>(turn);
}

Status exec_sql(const CommerceDb& db, std::string_view sql) { return db.connection().exec(sql); }

Result<CommerceStatement> CommerceStatement::prepare(const CommerceDb& db, std::string_view sql) {
  ZARVO_TRY_ASSIGN(BorrowedStatement statement, BorrowedStatement::borrow(db.connection(), sql));
  return CommerceStatement(std::move(statement));
}

Status CommerceStatement::run() {
  ZARVO_TRY_ASSIGN(bool row, step());
  (void)row;
  return ok_status();
}

Result<CommerceSavepoint> CommerceSavepoint::begin(const CommerceDb& db) {
  ZARVO_TRY_STATUS(exec_sql(db, "SAVEPOINT commerce_save"));
  return CommerceSavepoint(&db);
}

CommerceSavepoint::~CommerceSavepoint() {
  if (open_) (void)exec_sql(*db_, "ROLLBACK TO commerce_save; RELEASE commerce_save");
}

Status CommerceSavepoint::commit() {
  assert(open_);
  open_ = false;
  return exec_sql(*db_, "RELEASE commerce_save");
}

Result<CommerceWrite> CommerceWrite::begin(const CommerceDb& db) {
  std::unique_lock<std::mutex> turn = take_commerce_write_turn();
  ZARVO_TRY_STATUS(exec_sql(db, "BEGIN IMMEDIATE"));
  return CommerceWrite(std::move(turn), &db);
}

CommerceWrite::~CommerceWrite() {
  if (open_) (void)exec_sql(*db_, "ROLLBACK");
}

Status CommerceWrite::commit() {
  assert(open_);
  open_ = false;
  Status committed = exec_sql(*db_, "COMMIT");
  if (!committed.ok()) (void)exec_sql(*db_, "ROLLBACK");
  return committed;
}

}  // namespace zarvo
