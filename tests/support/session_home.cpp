// Data folders with many sessions, and records of their files.
#include "support/session_home.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_file_names.h"
#include "app_state/session_files.h"
#include "app_state/store_save.h"
#include "support/temp_env.h"

namespace zarvo::testing {

namespace fs = std::filesystem;

namespace {

// Plain calls: a test marks tens of thousands of files.
void put(const fs::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

bool take(const fs::path& path, FileMark& mark) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    mark.mtime = st.st_mtim;
    mark.bytes.resize(static_cast<size_t>(st.st_size));
    ok = ::read(fd, mark.bytes.data(), mark.bytes.size()) == st.st_size;
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::string session_home_id(int i) { return "session-" + std::to_string(1700000000000LL + i); }

void write_session_home(const fs::path& data, int sessions, int messages, bool with_store_file) {
  fs::create_directories(data / "sessions");
  fs::create_directories(data / "session-artifacts");
  // The store file as a save writes it.
  if (with_store_file) (void)persist_app_store(data / "zarvo-state.json", initial_local_store());
  std::vector<SessionIndexEntry> index;
  index.reserve(static_cast<size_t>(sessions));
  for (int i = 0; i < sessions; ++i) {
    ChatSessionRecord session;
    session.id = session_home_id(i);
    session.title = "会话 " + std::to_string(i);
    session.created_at = std::to_string(1700000000000LL + i);
    session.updated_at = session.created_at;
    session.metadata = Json{{"workingDirectory", "/tmp"}};
    PersistedSessionArtifacts artifacts;
    artifacts.session_id = session.id;
    artifacts.updated_at = session.updated_at;
    std::string lines = session_file_entry_text(SessionFileEntry{session}) + "\n";
    for (int m = 0; m < messages; ++m) {
      ChatMessageRecord message;
      message.id = "message-" + std::to_string(i) + "-" + std::to_string(m);
      message.session_id = session.id;
      message.role = m % 2 ? "assistant" : "user";
      message.content = "消息 " + std::to_string(m) + " of session " + std::to_string(i);
      message.created_at = std::to_string(1700000000000LL + m);
      lines += session_file_entry_text(SessionFileEntry{message}) + "\n";
      artifacts.chat_messages.push_back(std::move(message));
    }
    put(data / "sessions" / (session_file_stem(session.id) + ".jsonl"), lines);
    put(data / "session-artifacts" / (session_file_stem(session.id) + ".json"), record_text(artifacts));
    index.push_back(session_index_entry(session, messages));
  }
  put(data / "sessions" / "index.json", to_pretty_text(index));
}

std::map<std::string, FileMark> mark_files(const fs::path& dir) {
  std::map<std::string, FileMark> marks;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    FileMark mark;
    if (it->is_regular_file() && take(it->path(), mark))
      marks[fs::relative(it->path(), dir).string()] = std::move(mark);
  }
  return marks;
}

std::map<std::string, std::string> files_changed(const std::map<std::string, FileMark>& before,
                                                 const std::map<std::string, FileMark>& after) {
  std::map<std::string, std::string> changed;
  for (const auto& [name, mark] : after) {
    auto was = before.find(name);
    if (was == before.end()) changed[name] = "new";
    else if (was->second.bytes != mark.bytes) changed[name] = "bytes";
    else if (was->second.mtime.tv_sec != mark.mtime.tv_sec || was->second.mtime.tv_nsec != mark.mtime.tv_nsec)
      changed[name] = "time";
  }
  for (const auto& [name, mark] : before)
    if (!after.count(name)) changed[name] = "gone";
  return changed;
}

}  // namespace zarvo::testing
