#include "window/gtk/drop_target.h"

#include <memory>
#include <string>
#include <vector>

namespace quelmira::window {

namespace {

struct DropState {
    DragEventSink sink;
    bool inside = false;       // between the first motion and leave/drop
    bool dropping = false;     // a drop is waiting for its data
    double x = 0, y = 0;       // last cursor position, physical pixels of the view
    std::vector<std::string> paths;
};

// Cursor positions from GTK are in logical pixels of the widget; the shell's
// drag events carry physical pixels.
void set_position(DropState* state, GtkWidget* widget, int x, int y) {
    const int scale = gtk_widget_get_scale_factor(widget);
    state->x = static_cast<double>(x) * scale;
    state->y = static_cast<double>(y) * scale;
}

void send(DropState* state, WindowEventKind kind, bool with_paths) {
    WindowEvent event{.kind = kind};
    event.drag_x = state->x;
    event.drag_y = state->y;
    if (with_paths) event.paths = state->paths;
    state->sink(event);
}

std::vector<std::string> local_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return paths;
    for (gchar** uri = uris; *uri; ++uri) {
        // Only local files have a path; other URIs are not files.
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    set_position(state, widget, x, y);
    if (!state->inside) {
        // The paths are only known once the data arrives; ask for it without
        // dropping, and report enter from the answer.
        state->inside = true;
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    } else {
        send(state, WindowEventKind::DragOver, false);
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    // The engine's own handler must not see the drag at all.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK sends leave right before drop as well; only a real leave counts.
    if (state->dropping || !state->inside) return;
    state->inside = false;
    WindowEvent event{.kind = WindowEventKind::DragLeave};
    state->sink(event);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    set_position(state, widget, x, y);
    state->dropping = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
    auto* state = static_cast<DropState*>(data);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    state->paths = local_paths(selection);
    if (state->dropping) {
        state->dropping = false;
        state->inside = false;
        if (!state->paths.empty()) send(state, WindowEventKind::DragDrop, true);
        // The shell does nothing with the files; the engine never sees them.
        gtk_drag_finish(context, FALSE, FALSE, time);
    } else if (!state->paths.empty()) {
        send(state, WindowEventKind::DragEnter, true);
    }
}

}  // namespace

void intercept_file_drops(GtkWidget* view, DragEventSink sink) {
    // Remove the engine's own drop target, then take files only.
    gtk_drag_dest_unset(view);
    static const GtkTargetEntry kFiles[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_dest_set(view, GtkDestDefaults(0), kFiles, 1, GDK_ACTION_COPY);
    auto* state = new DropState{std::move(sink)};
    g_object_set_data_full(G_OBJECT(view), "quelmira-drop-state", state,
                           [](gpointer p) { delete static_cast<DropState*>(p); });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace quelmira::window
