#pragma once

// Downloads, as WebView2 handles them by itself on Windows.
//
// Implements: every download saved in the user's download folder (the XDG
// download folder, else ~/Downloads) under the site's suggested name made
// safe, numbered when the name is taken and never overwriting a file; a
// notice over the page while it runs (with progress), when it is done (open
// the file, show its folder) or failed.
// Lacks: no list of earlier downloads; no pausing or resuming.

#include "window/gtk/event_loop.h"

namespace quelmira::window {

struct DownloadNotices {
    GtkWidget* box = nullptr;  // the notices, bottom right over the page
};

// Starts handling the downloads of the record's web context.
void handle_downloads(GtkWindowRecord& record);

// Before the record is freed.
void stop_downloads(GtkWindowRecord& record);

}  // namespace quelmira::window
