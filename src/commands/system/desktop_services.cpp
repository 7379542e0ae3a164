// The installed desktop services and their defaults without a desktop.
#include "commands/system/desktop_services.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "commands/system/file_dialogs.h"
#include "core/error_output.h"
#include "core/paths.h"
#include "helpers/child_process.h"

extern char** environ;

namespace zarvo {

namespace {

std::mutex& services_mutex() {
  static std::mutex mutex;
  return mutex;
}

DesktopServices default_services() {
  DesktopServices services;
  services.read_clipboard_text = []() -> Result<std::string> {
    return Error{"clipboard is not available without a desktop session"};
  };
  services.write_clipboard_text = [](const std::string&) -> Status {
    return Error{"clipboard is not available without a desktop session"};
  };
  services.pick_folder = [](const std::string&) -> Result<std::vector<std::string>> {
    return Error{"folder chooser is not available without a desktop session"};
  };
  // Without the window, zenity stands in when there is a desktop session.
  services.open_file_dialog = zenity_open_file_dialog;
  services.save_file_dialog = zenity_save_file_dialog;
  services.resource_dir = []() -> Result<std::filesystem::path> {
    return Error{"application resource folder is unknown"};
  };
  services.show_notification = [](const std::string& title, const std::optional<std::string>& body,
                                  const std::optional<std::string>&) -> Status {
    // Without a desktop session the notification is written to the error
    // output, and the command still succeeds.
    std::string line = "[notification] " + title;
    if (body) line += " — " + *body;
    write_error_line(line);
    return ok_status();
  };
  services.open_target = open_with_system_handler;
  // Without the window nothing here decodes pictures.
  services.copy_clipboard_image = [](const std::filesystem::path&) -> Result<bool> { return false; };
  services.render_richpost_pages = [](const RichpostRenderBatch&) -> Result<std::vector<std::string>> {
    return Error{kPageRenderingUnavailable};
  };
  return services;
}

DesktopServices& installed() {
  static DesktopServices services = default_services();
  return services;
}

}  // namespace

void install_desktop_services(DesktopServices services) {
  std::lock_guard lock(services_mutex());
  DesktopServices defaults = default_services();
  DesktopServices& target = installed();
  target.read_clipboard_text =
      services.read_clipboard_text ? services.read_clipboard_text : defaults.read_clipboard_text;
  target.write_clipboard_text =
      services.write_clipboard_text ? services.write_clipboard_text : defaults.write_clipboard_text;
  target.pick_folder = services.pick_folder ? services.pick_folder : defaults.pick_folder;
  target.open_file_dialog = services.open_file_dialog ? services.open_file_dialog : defaults.open_file_dialog;
  target.save_file_dialog = services.save_file_dialog ? services.save_file_dialog : defaults.save_file_dialog;
  target.resource_dir = services.resource_dir ? services.resource_dir : defaults.resource_dir;
  target.show_notification = services.show_notification ? services.show_notification : defaults.show_notification;
  target.open_target = services.open_target ? services.open_target : defaults.open_target;
  target.copy_clipboard_image =
      services.copy_clipboard_image ? services.copy_clipboard_image : defaults.copy_clipboard_image;
  target.render_richpost_pages =
      services.render_richpost_pages ? services.render_richpost_pages : defaults.render_richpost_pages;
}

DesktopServices current_desktop_services() {
  std::lock_guard lock(services_mutex());
  return installed();
}

Status open_with_system_handler(const std::string& target) {
  // What the opener shows is the user's to keep: it does not end with the
  // program. Its output never reaches ours (the headless shell's replies).
  OwnedFd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (null_out.fd < 0) return Error{"failed to start xdg-open: " + errno_error_text(errno)};
  ChildSpawnOptions options;
  options.ends_with_program = false;
  auto spawned =
      spawn_in_own_process_group({"xdg-open", target}, -1, null_out.fd, STDERR_FILENO, std::nullopt, environ, options);
  if (!spawned.ok()) return Error{"failed to start xdg-open: " + spawned.error()};
  const pid_t pid = spawned.value();
  // The opener may keep running with the opened program; reap it aside.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return ok_status();
}

}  // namespace zarvo
