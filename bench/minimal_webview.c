/* minimal_webview URL: the least a GTK + WebKitGTK program does to show URL in
 * a window (title "minimal web view", the shell's default size), plus an "ipc"
 * custom scheme that answers every request at once with an empty 200 that any
 * origin may read. It is the yardstick of bench/compare.sh: start-up and
 * memory of the shell are compared with this program showing the same page,
 * and a bridge round trip with the same request answered here. Nothing else:
 * no profile folder, no injected scripts, no settings. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void answer_at_once(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    GInputStream* empty = g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(empty);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        g_printerr("usage: minimal_webview URL\n");
        return 2;
    }
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "ipc", answer_at_once, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "minimal web view");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
