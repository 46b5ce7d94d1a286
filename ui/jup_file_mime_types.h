// The MIME types in which files travel through drags and the clipboard.
#pragma once

#include <QString>

#include "wyn_defs.h"

// Files as `file:` URIs, one per line (every desktop).
inline constexpr char jup_mime_uri_list[] = "text/uri-list";
// The paths as text, for pasting into a text field or editor.
inline constexpr char jup_mime_plain_text[] = "text/plain";
// GNOME's clipboard form: "cut" or "copy", then the URIs, one per line.
inline constexpr char jup_mime_gnome_copied_files[] = "x-special/gnome-copied-files";
// KDE's cut marker: "1" after a cut, "0" after a copy.
inline constexpr char jup_mime_kde_cut_selection[] = "application/x-kde-cutselection";

// The program's own cut marker, named from the application identifier: "YES" after a cut,
// "NO" after a copy.
inline QString jup_mime_cut_operation()
{
    return QString::fromStdString("application/x-" + wyn::c_app_identifier +
                                  ".pasteboard.cut_operation");
}

// The program's own list of the files, whatever file system serves them (an archive's
// entries, a server's files): each path percent-encoded, one per line. A paste into a panel
// of this program reads it before any other form.
inline QString jup_mime_program_files()
{
    return QString::fromStdString("application/x-" + wyn::c_app_identifier +
                                  ".pasteboard.files");
}
