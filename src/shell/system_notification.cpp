// Showing a system notification for the window command.
#include "shell/system_notification.h"

#include "helpers/text_basics.h"

namespace zarvo {

Result<Json> show_system_notification(ShellServices& services, const std::string& title,
                                      const std::optional<std::string>& body, const std::optional<std::string>& sound) {
  std::string clean_title = trim_text(title);
  if (clean_title.empty()) return Error{"title is required"};
  std::optional<std::string> clean_body, clean_sound;
  if (body && !is_blank(*body)) clean_body = trim_text(*body);
  if (sound && !is_blank(*sound)) clean_sound = trim_text(*sound);
  ZARVO_TRY_STATUS(services.show_notification(clean_title, clean_body, clean_sound));
  return Json{{"success", true}};
}

}  // namespace zarvo
