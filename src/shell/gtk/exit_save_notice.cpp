// The notice shown while the window's last changes are written.
#include "shell/gtk/exit_save_notice.h"

#include <gtk/gtk.h>

namespace zarvo {

namespace {

// A quick write shows nothing; a longer one says why the program is still there.
constexpr std::chrono::milliseconds kNoticeAfter{600};
constexpr const char* kNoticeText = "正在保存尚未写入磁盘的数据，完成后程序会自动退出。请稍候…";

GtkWidget* build_notice(const std::string& title) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 24);
  GtkWidget* spinner = gtk_spinner_new();
  gtk_spinner_start(GTK_SPINNER(spinner));
  gtk_box_pack_start(GTK_BOX(box), spinner, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new(kNoticeText), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  // Closing the notice would not stop the writing; it stays until it ends.
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);
  gtk_widget_show_all(window);
  return window;
}

void serve_display() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace

void wait_for_saves_with_notice(const WindowShellOptions& options, const std::string& title) {
  if (!options.exit_wait) return;
  GtkWidget* notice = nullptr;
  options.exit_wait([&](std::chrono::milliseconds waited) {
    if (!notice && waited >= kNoticeAfter) notice = build_notice(title);
    serve_display();
  });
  if (notice) {
    gtk_widget_destroy(notice);
    serve_display();
  }
}

}  // namespace zarvo
