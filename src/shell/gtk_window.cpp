#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "main/handle.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "shell/asset_server.h"
#include "shell/bridge_script.h"
#include "shell/download_target.h"
#include "shell/gtk_bridge.h"
#include "shell/gtk_event_loop.h"
#include "shell/navigation.h"
#include "shell/shell.h"

namespace quorvane::shell {
namespace {

// How long the close of the window waits for the page's last save. It only
// ever runs out for a page that does not answer; on a busy machine a whole
// notebook's write can take seconds, and cutting it short loses the last edit.
constexpr guint kCloseFlushMilliseconds = 5000;

// Everything one window needs while it lives; freed with the window.
struct WindowState {
  App* app = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  SystemNonceSource nonces;
  Bridge* bridge = nullptr;  // owned by the web view's content manager
  // Close handling: a close asked for by the window system first lets the
  // page flush its pending save.
  bool flushing = false;
  bool may_close = false;
  bool draining = false;
  guint flush_timeout = 0;
  GCancellable* flush_cancellable = nullptr;
  // The question a close asks when the notebook is not stored, while it is
  // up.
  GtkWidget* unsaved_dialog = nullptr;
  // The page's last alert, confirm or prompt, shown by the web view; a ref,
  // answered or not.
  WebKitScriptDialog* script_dialog = nullptr;
};

// ---- page origin ------------------------------------------------------------

void free_string(gpointer data) { delete static_cast<std::string*>(data); }

void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  if (state.bridge && take_bridge_request(*state.bridge, request)) return;
  AssetResponse answer =
      serve_asset(state.app->config, webkit_uri_scheme_request_get_uri(request), state.nonces);
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_string, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The content type above only steers WebKit's own loading; the page's
  // fetch() sees just these headers.
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Callbacks that may come after the window has gone (a download, the page's
// answer to the close, the store's queue) hold it through a weak reference.
GWeakRef* weak_window(GtkWindow* window) {
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, window);
  return weak;
}

void free_weak_window(gpointer data) {
  auto* weak = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(weak);
  delete weak;
}

constexpr const char* kWindowStateKey = "quorvane-window";

// The state of the window, when it still lives; frees the reference.
template <typename Use>
void with_live_window(GWeakRef* weak, Use use) {
  GObjectPtr<GObject> window(static_cast<GObject*>(g_weak_ref_get(weak)));
  free_weak_window(weak);
  if (!window) return;
  if (auto* state = static_cast<WindowState*>(g_object_get_data(window.get(), kWindowStateKey))) {
    use(*state);
  }
}

// ---- navigation and downloads ----------------------------------------------

// A download that cannot land says so: a modal message on the window, shown
// without running a loop of its own, so the page and the bridge go on.
void close_dialog(GtkDialog* dialog, int, gpointer) { gtk_window_destroy(GTK_WINDOW(dialog)); }

void tell_download_lost(GtkWindow* window, const std::string& name, const std::string& reason) {
  if (window == nullptr) return;
  GtkWidget* dialog = gtk_message_dialog_new(
      window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "\u201C%s\u201D was not saved", name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Download failed");
  g_signal_connect(dialog, "response", G_CALLBACK(close_dialog), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

// A download can outlive its window: each one keeps a weak reference to it.
constexpr const char* kDownloadWindowKey = "quorvane-window";
constexpr const char* kDownloadNameKey = "quorvane-name";
constexpr const char* kDownloadToldKey = "quorvane-told";

GObjectPtr<GtkWindow> window_of(WebKitDownload* download) {
  auto* weak = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(download), kDownloadWindowKey));
  if (weak == nullptr) return {};
  return GObjectPtr<GtkWindow>(static_cast<GtkWindow*>(g_weak_ref_get(weak)));
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
  // The reserved empty file would otherwise stay behind under the name.
  if (const char* destination = webkit_download_get_destination(download)) {
    GcharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
    g_remove(path ? path.get() : destination);
  }
  // Our own cancel below has already said why.
  if (g_object_get_data(G_OBJECT(download), kDownloadToldKey) != nullptr) return;
  std::string name = "download";
  if (const auto* reserved =
          static_cast<const std::string*>(g_object_get_data(G_OBJECT(download), kDownloadNameKey))) {
    name = *reserved;
  } else if (WebKitURIResponse* response = webkit_download_get_response(download)) {
    if (const char* suggested = webkit_uri_response_get_suggested_filename(response)) {
      name = safe_file_name(suggested);
    }
  }
  tell_download_lost(window_of(download).get(), name,
                     error && error->message ? error->message : "The download failed.");
}

// Cancels a download that cannot land and says why, once.
void refuse_download(WebKitDownload* download, const std::string& name, const std::string& reason) {
  g_object_set_data(G_OBJECT(download), kDownloadToldKey, GINT_TO_POINTER(1));
  webkit_download_cancel(download);
  tell_download_lost(window_of(download).get(), name, reason);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const std::string_view suggested_name = suggested ? suggested : "";
  const auto folder = platform::download_folder();
  if (!folder) {
    refuse_download(download, safe_file_name(suggested_name),
                    "No download folder was found: neither the user's folder settings nor "
                    "HOME name one.");
    return TRUE;
  }
  auto path = reserve_download_path(*folder, suggested_name);
  if (!path) {
    refuse_download(download, safe_file_name(suggested_name),
                    "It cannot be saved in " + *folder + ": " + path.error());
    return TRUE;
  }
  // The file is the empty one just reserved for this download.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path.value().c_str());
  GcharPtr base(g_path_get_basename(path.value().c_str()));
  g_object_set_data_full(G_OBJECT(download), kDownloadNameKey, new std::string(base.get()),
                         free_string);
  return TRUE;
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  if (webkit_download_get_web_view(download) != state.view) return;
  g_object_set_data_full(G_OBJECT(download), kDownloadWindowKey, weak_window(state.window),
                         free_weak_window);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const NavigationVerdict verdict = judge_navigation(uri ? uri : "");
  if (verdict == NavigationVerdict::Download) {
    webkit_policy_decision_download(decision);
  } else if (verdict == NavigationVerdict::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
  } else {
    // Never a second window, never a page of another origin.
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// ---- zoom -----------------------------------------------------------------

void on_zoom_level(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

void claim_pinch(GtkGesture* gesture, GdkEventSequence* sequence, gpointer) {
  gtk_gesture_set_sequence_state(gesture, sequence, GTK_EVENT_SEQUENCE_CLAIMED);
}

// ---- close ------------------------------------------------------------------

void destroy_window(WindowState& state) {
  state.may_close = true;
  gtk_window_destroy(state.window);
}

// The window goes once the store has every call the page made until now,
// its last save among them.
void finish_close(WindowState& state) {
  if (state.may_close || state.draining) return;
  state.draining = true;
  if (state.flush_timeout) {
    g_source_remove(state.flush_timeout);
    state.flush_timeout = 0;
  }
  if (!state.bridge) {
    destroy_window(state);
    return;
  }
  GWeakRef* weak = weak_window(state.window);
  after_taken_calls(*state.bridge, [weak] { with_live_window(weak, destroy_window); });
}

enum UnsavedAnswer { kKeepOpen = 1, kCloseAnyway = 2 };

void forget_unsaved_dialog(GtkWidget*, gpointer data) {
  static_cast<WindowState*>(data)->unsaved_dialog = nullptr;
}

// Anything but "close anyway" (Escape, the dialog's own close) keeps the
// window: the edits are still in the page, and a later close tries again.
void on_unsaved_answer(GtkDialog* dialog, int response, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  gtk_window_destroy(GTK_WINDOW(dialog));
  if (response == kCloseAnyway) finish_close(state);
}

// The page holds edits the store does not: the user decides, while the page
// and the bridge go on.
void ask_about_unsaved(WindowState& state, const std::string& reason) {
  GtkWidget* dialog = gtk_message_dialog_new(
      state.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "The latest changes could not be saved");
  std::string why = "The notebook could not be stored";
  if (!reason.empty()) why += ": " + reason;
  if (why.back() != '.') why += '.';
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "%s\n\nKeep the window open to free room, export the notebook or copy the text. "
      "Closing now loses the changes.",
      why.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Changes Not Saved");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Close Anyway", kCloseAnyway);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Keep Open", kKeepOpen);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kKeepOpen);
  g_signal_connect(dialog, "response", G_CALLBACK(on_unsaved_answer), &state);
  // Also when it goes with the window.
  g_signal_connect(dialog, "destroy", G_CALLBACK(forget_unsaved_dialog), &state);
  state.unsaved_dialog = dialog;
  gtk_window_present(GTK_WINDOW(dialog));
}

// What the flush script returned: why the page's notebook is not stored, or
// nothing when it is (or the page cannot tell).
std::optional<std::string> unsaved_reason(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
  GcharPtr text(jsc_value_to_string(value));
  return std::string(text ? text.get() : "");
}

// The page's answer arrives after the window may have gone: the callback
// reaches the state only through a weak reference to the window.
void on_flush_done(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const std::optional<std::string> reason = unsaved_reason(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  with_live_window(static_cast<GWeakRef*>(data), [&reason](WindowState& state) {
    // The backstop has already let the window go.
    if (state.may_close || state.draining) return;
    state.flushing = false;
    if (!reason) {
      finish_close(state);
      return;
    }
    if (state.flush_timeout) {
      g_source_remove(state.flush_timeout);
      state.flush_timeout = 0;
    }
    ask_about_unsaved(state, *reason);
  });
}

gboolean on_flush_timeout(gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  state.flush_timeout = 0;
  finish_close(state);
  return G_SOURCE_REMOVE;
}

// Calls go to the host one at a time, so a call made last is answered after
// every call made before it: writes the page sent without waiting are in
// the store once it settles, and their outcome is in unsavedReason.
constexpr const char* kFlushScript =
    "if (typeof flushPendingSave === 'function') await flushPendingSave();\n"
    "if (window.__NATIVE__) await __NATIVE__.invoke('').catch(() => null);\n"
    "return typeof unsavedReason === 'string' ? unsavedReason : null;";

// An open alert, confirm or prompt holds the page's script, and the close's
// flush with it: the close answers it as dismissed (Cancel). The web view
// still shows it to the user.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  if (state.script_dialog) webkit_script_dialog_unref(state.script_dialog);
  state.script_dialog = webkit_script_dialog_ref(dialog);
  return FALSE;
}

GtkWidget* first_button(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* button = first_button(child)) return button;
  }
  return nullptr;
}

// The web view keeps showing a dialog that was answered through its API
// until one of its buttons is used; any of them now only takes it away, as
// the answer is given. A web view built otherwise leaves it as it is.
void clear_answered_script_dialog(WebKitWebView* view) {
  const GType shown = g_type_from_name("WebKitScriptDialogImpl");
  if (shown == 0) return;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (!G_TYPE_CHECK_INSTANCE_TYPE(child, shown)) continue;
    if (GtkWidget* button = first_button(child)) g_signal_emit_by_name(button, "clicked");
    return;
  }
}

void dismiss_script_dialog(WindowState& state) {
  if (!state.script_dialog) return;
  // Closing one that was answered already changes nothing.
  webkit_script_dialog_close(state.script_dialog);
  clear_answered_script_dialog(state.view);
  webkit_script_dialog_unref(state.script_dialog);
  state.script_dialog = nullptr;
}

gboolean on_close_request(GtkWindow*, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  if (state.may_close) return FALSE;
  if (state.unsaved_dialog) {
    gtk_window_present(GTK_WINDOW(state.unsaved_dialog));
    return TRUE;
  }
  if (state.flushing || state.draining) return TRUE;
  state.flushing = true;
  dismiss_script_dialog(state);
  state.flush_timeout = g_timeout_add(kCloseFlushMilliseconds, on_flush_timeout, &state);
  webkit_web_view_call_async_javascript_function(state.view, kFlushScript, -1, nullptr, nullptr,
                                                 nullptr, state.flush_cancellable, on_flush_done,
                                                 weak_window(state.window));
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  if (state.flush_timeout) {
    g_source_remove(state.flush_timeout);
    state.flush_timeout = 0;
  }
  g_cancellable_cancel(state.flush_cancellable);
  window_gone(*state.app, state.label);
}

void free_window_state(gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  g_clear_object(&state->flush_cancellable);
  if (state->unsaved_dialog) g_signal_handlers_disconnect_by_data(state->unsaved_dialog, state);
  if (state->script_dialog) webkit_script_dialog_unref(state->script_dialog);
  delete state;
}

// ---- web view -----------------------------------------------------------

WebKitSettings* web_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return settings;
}

// WebKitGTK keeps the page's undo stack but binds no key to it: the program
// that embeds it does. The keys act only while the page itself has the
// focus: a script dialog that the web view shows holds it while it is up,
// and an undo sent then would wait in the blocked page and change the body
// once the dialog is answered. (A prompt's entry has its own undo keys.)
gboolean run_editing_command(GtkWidget* view, GVariant*, gpointer command) {
  if (!gtk_widget_is_focus(view)) return FALSE;
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), static_cast<const char*>(command));
  return TRUE;
}

void add_undo_keys(WebKitWebView* view) {
  struct Key {
    const char* trigger;
    const char* command;
  };
  static constexpr Key kKeys[] = {
      {"<Control>z", WEBKIT_EDITING_COMMAND_UNDO},
      {"<Control><Shift>z", WEBKIT_EDITING_COMMAND_REDO},
      {"<Control>y", WEBKIT_EDITING_COMMAND_REDO},
  };
  GtkEventController* keys = gtk_shortcut_controller_new();
  for (const Key& key : kKeys) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(key.trigger),
                         gtk_callback_action_new(run_editing_command,
                                                 const_cast<char*>(key.command), nullptr)));
  }
  gtk_widget_add_controller(GTK_WIDGET(view), keys);
}

}  // namespace

Result<GtkWindow*> create_window(App& app, const WindowDescription& description,
                                 CommandHandler handler, const ShellHooks& hooks) {
  const std::string& identifier = app.config.identifier();
  auto data_folder = platform::web_view_data_folder(identifier);
  if (!data_folder) return fail(data_folder.error());
  auto token = new_bridge_token();
  if (!token) return fail("no random bytes for the bridge token");

  GObjectPtr<WebKitNetworkSession> session;
  if (data_folder.value()) {
    const std::string& folder = *data_folder.value();
    const std::string cache = folder + "/cache";
    session = GObjectPtr<WebKitNetworkSession>(webkit_network_session_new(folder.c_str(), cache.c_str()));
  } else {
    session = GObjectPtr<WebKitNetworkSession>(webkit_network_session_new(nullptr, nullptr));
  }

  auto* state = new WindowState;
  state->app = &app;
  state->label = description.label;
  state->flush_cancellable = g_cancellable_new();

  GObjectPtr<WebKitWebContext> context(webkit_web_context_new());
  const std::string scheme(kPageScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), answer_page_request, state,
                                         nullptr);
  const std::string language = platform::preferred_language();
  const gchar* languages[] = {language.c_str(), nullptr};
  webkit_web_context_set_preferred_languages(context.get(), languages);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (app.config.bridge_enabled()) {
    state->bridge = attach_bridge(content.get(), app, handler, std::move(*token));
  }

  GObjectPtr<WebKitSettings> settings(web_view_settings());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                            "web-context", context.get(),
                                            "network-session", session.get(),
                                            "user-content-manager", content.get(),
                                            "settings", settings.get(),
                                            nullptr));
  state->view = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_level), nullptr);
  GtkGesture* pinch = gtk_gesture_zoom_new();
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(pinch), GTK_PHASE_CAPTURE);
  g_signal_connect(pinch, "begin", G_CALLBACK(claim_pinch), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(pinch));
  add_undo_keys(view);
  g_signal_connect(session.get(), "download-started", G_CALLBACK(on_download_started), state);

  auto* window = GTK_WINDOW(gtk_window_new());
  state->window = window;
  g_object_set_data_full(G_OBJECT(window), kWindowStateKey, state, free_window_state);
  gtk_window_set_title(window, description.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(description.width),
                              static_cast<int>(description.height));
  gtk_window_set_resizable(window, description.resizable);
  gtk_window_set_decorated(window, description.decorations);
  gtk_window_set_deletable(window, description.closable);
  gtk_window_set_icon_name(window, identifier.c_str());
  gtk_window_set_child(window, GTK_WIDGET(view));
  g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), state);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), state);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), state);
  app.windows[description.label] = window;

  if (hooks.main_window_created) hooks.main_window_created(window, view);
  const std::string page_address = std::string(kPageRootUri);
  webkit_web_view_load_uri(view, page_address.c_str());
  if (description.visible) gtk_window_present(window);
  return window;
}

}  // namespace quorvane::shell
