// The least a GTK + WebKitGTK program does to show the same page from
// memory: one window, one web view, the embedded page decompressed and
// loaded as HTML.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "main/assets.h"
#include "shell/asset_server.h"
#include "startup_probe.h"

int main() {
  gtk_init();
  auto stored = quorvane::embedded_asset("/index.html");
  if (!stored) return 1;
  auto page = quorvane::decompress_asset(*stored);
  if (!page) return 1;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_startup_probe(content);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, page->c_str(), nullptr);
  gtk_window_present(GTK_WINDOW(window));
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
}
