// Files dragged out of a panel and files dropped onto one. Main thread only.
#pragma once

#include <list>
#include <memory>
#include <string>

class QMimeData;

namespace wyn {
class wyn_context;
}

// The data of a drag of local files: their URI list and their paths as text.
std::unique_ptr<QMimeData> jup_make_drag_data(const std::list<std::string>& paths);

// What a drag out of the panel carries: its marked files (the cursor file when none is
// marked). Nothing when there is nothing to drag, when the parent entry is among the files,
// or when the files live in an archive or on a network file system: those could only be
// promised, to be copied out once dropped, and the desktop offers no such promise.
std::unique_ptr<QMimeData> jup_panel_drag_data(wyn::wyn_context& context);

// The local files of dropped data; every URI that is not a local `file:` is left out.
std::list<std::string> jup_dropped_paths(const QMimeData* data);

// Files dropped onto `row` of the panel: with `check_only`, whether the panel takes them;
// else copies them (a drop is always a copy). False when nothing is or would be done.
// Failures are logged, never thrown.
bool jup_drop_onto_panel(wyn::wyn_context& context, const QMimeData* data, int row,
                         bool check_only);
