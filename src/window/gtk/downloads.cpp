// What this file implements and lacks: see downloads.h.

#include "window/gtk/downloads.h"

#include <glib/gstdio.h>

#include <filesystem>
#include <set>
#include <string>

#include "window/download_name.h"

namespace quelmira::window {

namespace {

constexpr int kMaxNotices = 3;
enum { kResponseOpen = 1, kResponseFolder = 2 };

// Paths chosen for downloads still running: two downloads of the same name
// must not both pick it before either file exists.
std::set<std::string>& reserved_paths() {
    static std::set<std::string> paths;
    return paths;
}

std::filesystem::path download_folder() {
    if (const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

struct Download {
    GtkEventLoop* loop;
    std::string label;
    std::string path;  // empty until decided
    std::string name;
    GtkWidget* notice = nullptr;  // weak: cleared when the notice goes
    GtkWidget* text = nullptr;
    GtkWidget* progress = nullptr;
    bool failed = false;

    ~Download() {
        if (notice) g_object_remove_weak_pointer(G_OBJECT(notice), reinterpret_cast<gpointer*>(&notice));
        if (!path.empty()) reserved_paths().erase(path);
    }
};

Download* download_of(WebKitDownload* download) {
    return static_cast<Download*>(g_object_get_data(G_OBJECT(download), "quelmira-download"));
}

void notice_response_cb(GtkInfoBar* bar, gint response, gpointer data) {
    // `data` is a copy of the path, owned by the bar.
    const std::string path = static_cast<const char*>(data);
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(bar));
    if (response == kResponseOpen || response == kResponseFolder) {
        const std::string target =
            response == kResponseOpen ? path : std::filesystem::path(path).parent_path().string();
        gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
        if (uri) gtk_show_uri_on_window(GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr, uri, GDK_CURRENT_TIME, nullptr);
        g_free(uri);
        if (response == kResponseFolder) return;
    }
    gtk_widget_destroy(GTK_WIDGET(bar));
}

void show_notice(Download& entry, const std::string& text, GtkMessageType type) {
    GtkWindowRecord* record = entry.loop->record_of(entry.label);
    if (!entry.notice) {
        if (!record || !record->downloads || !record->downloads->box) return;
        GtkWidget* box = record->downloads->box;
        // The oldest notices make room for new ones.
        GList* children = gtk_container_get_children(GTK_CONTAINER(box));
        int count = static_cast<int>(g_list_length(children));
        for (GList* child = children; child && count >= kMaxNotices; child = child->next, --count)
            gtk_widget_destroy(GTK_WIDGET(child->data));
        g_list_free(children);
        entry.notice = gtk_info_bar_new();
        g_object_add_weak_pointer(G_OBJECT(entry.notice), reinterpret_cast<gpointer*>(&entry.notice));
        gtk_info_bar_set_show_close_button(GTK_INFO_BAR(entry.notice), TRUE);
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        entry.text = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(entry.text), 0.0f);
        gtk_label_set_ellipsize(GTK_LABEL(entry.text), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_max_width_chars(GTK_LABEL(entry.text), 48);
        entry.progress = gtk_progress_bar_new();
        gtk_box_pack_start(GTK_BOX(column), entry.text, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), entry.progress, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(entry.notice))), column);
        g_signal_connect_data(entry.notice, "response", G_CALLBACK(notice_response_cb), g_strdup(entry.path.c_str()),
                              reinterpret_cast<GClosureNotify>(+[](gpointer data, GClosure*) { g_free(data); }),
                              static_cast<GConnectFlags>(0));
        gtk_box_pack_end(GTK_BOX(box), entry.notice, FALSE, FALSE, 0);
        gtk_widget_show_all(entry.notice);
    }
    gtk_info_bar_set_message_type(GTK_INFO_BAR(entry.notice), type);
    gtk_label_set_text(GTK_LABEL(entry.text), text.c_str());
}

gboolean decide_destination_cb(WebKitDownload* download, gchar* suggested, gpointer) {
    Download* entry = download_of(download);
    if (!entry) return FALSE;
    const std::filesystem::path folder = download_folder();
    g_mkdir_with_parents(folder.c_str(), 0700);
    auto name = unique_download_name(suggested ? suggested : "", [&](const std::string& candidate) {
        const std::filesystem::path path = folder / candidate;
        std::error_code error;
        return reserved_paths().contains(path.string()) || std::filesystem::exists(std::filesystem::symlink_status(path, error));
    });
    if (!name) {
        webkit_download_cancel(download);
        return TRUE;
    }
    entry->name = *name;
    entry->path = (folder / *name).string();
    reserved_paths().insert(entry->path);
    gchar* uri = g_filename_to_uri(entry->path.c_str(), nullptr, nullptr);
    // Should the name be taken after all (another program), the download
    // fails instead of replacing that file.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    const PromptTexts& texts = entry->loop->texts();
    show_notice(*entry, texts.download_running(entry->name), GTK_MESSAGE_INFO);
    return TRUE;
}

void received_data_cb(WebKitDownload* download, guint64, gpointer) {
    Download* entry = download_of(download);
    if (entry && entry->notice)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(entry->progress), webkit_download_get_estimated_progress(download));
}

void failed_cb(WebKitDownload* download, GError* error, gpointer) {
    Download* entry = download_of(download);
    if (!entry) return;
    entry->failed = true;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        if (entry->notice) gtk_widget_destroy(entry->notice);
        return;
    }
    show_notice(*entry, entry->loop->texts().download_failed(entry->name, error ? error->message : ""), GTK_MESSAGE_ERROR);
    if (entry->notice) gtk_widget_hide(entry->progress);
}

void finished_cb(WebKitDownload* download, gpointer) {
    Download* entry = download_of(download);
    if (!entry) return;
    if (!entry->path.empty()) reserved_paths().erase(entry->path);
    if (entry->failed || entry->path.empty()) return;
    const PromptTexts& texts = entry->loop->texts();
    show_notice(*entry, texts.download_done(entry->name), GTK_MESSAGE_INFO);
    if (entry->notice) {
        gtk_widget_hide(entry->progress);
        gtk_info_bar_add_button(GTK_INFO_BAR(entry->notice), ("_" + texts.open_file()).c_str(), kResponseOpen);
        gtk_info_bar_add_button(GTK_INFO_BAR(entry->notice), ("_" + texts.open_folder()).c_str(), kResponseFolder);
    }
}

void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* record = static_cast<GtkWindowRecord*>(data);
    auto* entry = new Download{record->loop, record->label, "", ""};
    g_object_set_data_full(G_OBJECT(download), "quelmira-download", entry,
                           [](gpointer p) { delete static_cast<Download*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), nullptr);
    g_signal_connect(download, "received-data", G_CALLBACK(received_data_cb), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(failed_cb), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(finished_cb), nullptr);
}

}  // namespace

void handle_downloads(GtkWindowRecord& record) {
    record.downloads = std::make_unique<DownloadNotices>();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_halign(box, GTK_ALIGN_END);
    gtk_widget_set_valign(box, GTK_ALIGN_END);
    gtk_widget_set_margin_end(box, 12);
    gtk_widget_set_margin_bottom(box, 12);
    // Aligned to its corner, the box covers only its notices; the page
    // stays usable around them.
    gtk_overlay_add_overlay(GTK_OVERLAY(record.overlay), box);
    record.downloads->box = box;
    if (record.context) g_signal_connect(record.context, "download-started", G_CALLBACK(download_started_cb), &record);
}

void stop_downloads(GtkWindowRecord& record) {
    if (record.context) g_signal_handlers_disconnect_by_data(record.context, &record);
    if (record.downloads) record.downloads->box = nullptr;
}

}  // namespace quelmira::window
