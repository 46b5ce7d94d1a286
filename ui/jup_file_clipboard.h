// Cut, copy and paste of files through the desktop clipboard, in the forms the desktops
// read: a URI list, GNOME's and KDE's cut markers, the program's own list of the files and
// its cut marker, and the paths as text. Files of any file system travel: an archive's
// entries only in the program's own list (no other program opens them), a server's files
// also as their URLs. Main thread only.
#pragma once

#include <list>
#include <string>

class QMimeData;

namespace wyn {
class wyn_context;
}

// What the clipboard offers to a paste, and whether it was cut: the program's own list of
// files when it is there, else the local files of the other forms.
struct jup_clipboard_contents {
    std::list<std::string> paths;
    bool cut = false;
};

// The clipboard data of a cut (`cut` true) or copy of `paths`, a server's URL without its
// password; owned by the caller.
QMimeData* jup_make_clipboard_data(const std::list<std::string>& paths, bool cut);
// The files of clipboard data and whether they were cut. A cut is told by the
// program's own marker, else by GNOME's first line, else by KDE's marker; without any, it is
// a copy.
jup_clipboard_contents jup_read_clipboard_data(const QMimeData* data);

// Puts `paths` on the clipboard as a cut or a copy.
void jup_write_file_clipboard(const std::list<std::string>& paths, bool cut);
// What the clipboard holds now.
jup_clipboard_contents jup_read_file_clipboard();
// After a cut was pasted: the clipboard offers the moved files at `new_paths` as a copy (or
// nothing when the list is empty), so that a second paste never asks to move files that are
// gone from where they were cut.
void jup_clipboard_files_moved(const std::list<std::string>& new_paths);

// The panel's cut or copy: its marked files, else the cursor file, whatever their file
// system. False, with nothing written, when there is no file.
bool jup_clipboard_put(wyn::wyn_context& context, bool cut);
// Pastes into the panel's folder: copies, or moves after a cut, without dialog. False when
// nothing was pasted. Failures are logged, never thrown.
bool jup_clipboard_paste(wyn::wyn_context& context);
