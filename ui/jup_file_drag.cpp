/*
 * Wraps a panel's files as drag data, and hands the local files found in dropped data to the panel
 * that receives them. Both panel functions run guarded, so a failure yields no data or false.
 */
#include "ui/jup_file_drag.h"

#include <QMimeData>

#include "core/panel/wyn_context.h"
#include "ui/jup_file_mime_types.h"
#include "ui/jup_file_urls.h"
#include "wyn_exception.h"
#include "wyn_log.h"

std::unique_ptr<QMimeData> jup_make_drag_data(const std::list<std::string>& paths)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(jup_mime_uri_list, jup_uri_list(paths));
    data->setText(QString::fromUtf8(jup_paths_as_text(paths)));
    return data;
}

std::unique_ptr<QMimeData> jup_panel_drag_data(wyn::wyn_context& context)
{
    return wyn::guarded_or(std::unique_ptr<QMimeData>(), [&]() -> std::unique_ptr<QMimeData> {
        wyn::wyn_drag_contents contents;
        if (!context.get_drag_contents(contents))
            return nullptr;
        // `jup_uri_list` writes a `file:` URI for every path it is given, so files without a local
        // path must be stopped here.
        if (contents.promise) {
            WYN_LOG(2) << "drag refused: files of this panel have no local path";
            return nullptr;
        }
        return jup_make_drag_data(contents.paths);
    }, false);
}

std::list<std::string> jup_dropped_paths(const QMimeData* data)
{
    return jup_local_paths_of_mime_data(data);
}

bool jup_drop_onto_panel(wyn::wyn_context& context, const QMimeData* data, int row,
                         bool check_only)
{
    return wyn::guarded_or(false, [&] {
        const std::list<std::string> paths = jup_dropped_paths(data);
        // An empty list never reaches the panel. The trial and the real drop make the same call
        // and differ only in `check_only`.
        return !paths.empty() && context.on_drop_files(paths, row, false, check_only);
    }, false);
}
