// The window's file chooser dialogs, run on the GTK main loop.
#include "shell/gtk/file_chooser_dialogs.h"

#include <functional>
#include <future>
#include <memory>

#include "shell/gtk/main_loop.h"

namespace zarvo {

namespace {

using Chosen = std::vector<std::string>;

void files_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<std::promise<Chosen>> handoff(static_cast<std::promise<Chosen>*>(data));
  Chosen chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = names; it; it = it->next) {
      chosen.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(names);
  }
  handoff->set_value(std::move(chosen));
  g_object_unref(dialog);
}

// Builds the dialog on the loop (configure fills it in), shows it and waits
// for its answer; on the loop thread itself the loop runs until then.
Chosen run_chooser(GtkWindow* parent, const std::string& title, GtkFileChooserAction action, const char* accept,
                   std::function<void(GtkFileChooser*)> configure) {
  auto handoff = std::make_unique<std::promise<Chosen>>();
  auto chosen = handoff->get_future();
  auto open_dialog = [parent, title, action, accept, configure = std::move(configure), handoff = handoff.release()] {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, accept, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    configure(GTK_FILE_CHOOSER(dialog));
    g_signal_connect(dialog, "response", G_CALLBACK(files_chosen), handoff);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  };
  if (on_main_loop_thread()) {
    open_dialog();
    while (chosen.wait_for(std::chrono::seconds(0)) != std::future_status::ready) gtk_main_iteration();
  } else {
    post_to_main_loop(open_dialog);
  }
  return chosen.get();
}

}  // namespace

Result<std::vector<std::string>> gtk_open_file_dialog(GtkWindow* parent, const std::string& title, bool folder_mode,
                                                      bool multiple) {
  const GtkFileChooserAction action =
      folder_mode ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const bool many = multiple && !folder_mode;
  return run_chooser(parent, title, action, nullptr,
                     [many](GtkFileChooser* chooser) { gtk_file_chooser_set_select_multiple(chooser, many); });
}

Result<std::optional<std::string>> gtk_save_file_dialog(GtkWindow* parent, const std::string& title,
                                                        const std::string& proposed_name,
                                                        const std::optional<std::filesystem::path>& initial_dir) {
  const std::optional<std::string> folder =
      initial_dir && !initial_dir->empty() ? std::optional<std::string>(initial_dir->string()) : std::nullopt;
  Chosen chosen = run_chooser(parent, title, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr,
                              [proposed_name, folder](GtkFileChooser* chooser) {
                                gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                                if (folder) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
                                gtk_file_chooser_set_current_name(chooser, proposed_name.c_str());
                              });
  if (chosen.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(chosen.front());
}

}  // namespace zarvo
