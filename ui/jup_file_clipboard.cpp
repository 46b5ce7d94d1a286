/*
 * Turns a list of paths into one clipboard object holding several parallel forms, and turns such
 * an object back into paths plus a cut flag. Server URLs lose their password before any form is
 * built from them. The panel's copy and paste sit on top: copying gathers the panel's files and
 * writes them, pasting reads them, hands them to the panel and, after a successful move, rewrites
 * the clipboard with the new locations.
 */
#include "ui/jup_file_clipboard.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "core/panel/wyn_context.h"
#include "ui/jup_file_mime_types.h"
#include "ui/jup_file_urls.h"
#include "wyn_exception.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace {

// A server's URL without the password it may carry ("sftp://u:pw@h/x" gives "sftp://u@h/x"):
// every program can read the clipboard, and a paste finds the live session without it.
std::string without_password(const std::string& path)
{
    const std::size_t scheme_end = path.find("://");
    if (scheme_end == std::string::npos) return path;
    const std::size_t authority = scheme_end + 3;
    const std::size_t authority_end = std::min(path.find('/', authority), path.size());
    // The search runs back from the end of the authority, so a password that contains an @ is
    // removed whole and an @ in a folder name is ignored.
    const std::size_t at = path.rfind('@', authority_end - 1);
    if (at == std::string::npos || at < authority) return path;
    const std::size_t colon = path.find(':', authority);
    if (colon >= at) return path;
    return path.substr(0, colon) + path.substr(at);
}

// The line break goes before each URL, so the text ends without one. Paths that have no URL form
// are skipped.
QByteArray gnome_copied_files(const std::list<std::string>& paths, bool cut)
{
    QByteArray text = cut ? "cut" : "copy";
    for (const auto& path : paths)
        if (const QByteArray url = jup_file_url(path); !url.isEmpty())
            text += '\n' + url;
    return text;
}

QByteArray uri_list(const std::list<std::string>& paths)
{
    QByteArray list;
    for (const auto& path : paths)
        if (const QByteArray url = jup_file_url(path); !url.isEmpty())
            list += url + "\r\n";
    return list;
}

// Encoding line breaks too leaves '\n' free as the separator, so a name that contains one survives
// the round trip. Unlike in the URL forms, no path is skipped.
QByteArray program_files(const std::list<std::string>& paths)
{
    QByteArray list;
    for (const auto& path : paths)
        list += QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding() +
                '\n';
    return list;
}

std::list<std::string> paths_of_program_files(const QByteArray& list)
{
    std::list<std::string> paths;
    // The final line break yields an empty piece, which is dropped. Trimming leaves names whole,
    // as their own blanks are encoded. A path with a decoded zero byte is refused, because system
    // calls would read it as ending there.
    for (const QByteArray& line : list.split('\n'))
        if (const QByteArray path = QByteArray::fromPercentEncoding(line.trimmed());
            !path.isEmpty() && !path.contains('\0'))
            paths.push_back(path.toStdString());
    return paths;
}

bool gnome_says_cut(const QMimeData& data)
{
    const QByteArray text = data.data(jup_mime_gnome_copied_files);
    return text.left(text.indexOf('\n')).trimmed() == "cut";
}

}  // namespace

QMimeData* jup_make_clipboard_data(const std::list<std::string>& given, bool cut)
{
    std::list<std::string> paths;
    for (const auto& path : given)
        paths.push_back(without_password(path));
    auto* data = new QMimeData;
    data->setData(jup_mime_uri_list, uri_list(paths));
    data->setData(jup_mime_program_files(), program_files(paths));
    data->setData(jup_mime_gnome_copied_files, gnome_copied_files(paths, cut));
    data->setData(jup_mime_kde_cut_selection, cut ? "1" : "0");
    data->setData(jup_mime_cut_operation(), cut ? "YES" : "NO");
    data->setText(QString::fromUtf8(jup_paths_as_text(paths)));
    return data;
}

jup_clipboard_contents jup_read_clipboard_data(const QMimeData* data)
{
    jup_clipboard_contents contents;
    if (!data)
        return contents;
    if (data->hasFormat(jup_mime_program_files()))
        contents.paths = paths_of_program_files(data->data(jup_mime_program_files()));
    else
        contents.paths = jup_local_paths_of_mime_data(data);
    // The first marker present decides alone: an own "NO" makes it a copy even if another marker
    // says cut.
    if (data->hasFormat(jup_mime_cut_operation()))
        contents.cut = data->data(jup_mime_cut_operation()).trimmed() == "YES";
    else if (data->hasFormat(jup_mime_gnome_copied_files))
        contents.cut = gnome_says_cut(*data);
    else if (data->hasFormat(jup_mime_kde_cut_selection))
        contents.cut = data->data(jup_mime_kde_cut_selection).trimmed() == "1";
    return contents;
}

void jup_write_file_clipboard(const std::list<std::string>& paths, bool cut)
{
    // The clipboard takes ownership of the data, so nothing is deleted here.
    QGuiApplication::clipboard()->setMimeData(jup_make_clipboard_data(paths, cut));
}

jup_clipboard_contents jup_read_file_clipboard()
{
    return jup_read_clipboard_data(QGuiApplication::clipboard()->mimeData());
}

void jup_clipboard_files_moved(const std::list<std::string>& new_paths)
{
    if (new_paths.empty())
        QGuiApplication::clipboard()->clear();
    else
        jup_write_file_clipboard(new_paths, false);
}

bool jup_clipboard_put(wyn::wyn_context& context, bool cut)
{
    return wyn::guarded_or(false, [&] {
        wyn::wyn_file_list files;
        context.get_clipboard_files(files);
        std::list<std::string> paths;
        for (const auto& file : files)
            paths.push_back(file->path);
        if (paths.empty())
            return false;
        jup_write_file_clipboard(paths, cut);
        return true;
    }, false);
}

bool jup_clipboard_paste(wyn::wyn_context& context)
{
    return wyn::guarded_or(false, [&] {
        const jup_clipboard_contents contents = jup_read_file_clipboard();
        if (contents.paths.empty())
            return false;
        const std::string target = context.get_current_path();
        // A refused paste leaves the clipboard as it was, so a cut can be pasted again.
        if (!context.on_drop_files(contents.paths, target, contents.cut, false))
            return false;
        if (contents.cut) {
            std::list<std::string> moved;
            for (const auto& path : contents.paths)
                moved.push_back(
                    wyn::path_api::append_path(target, wyn::path_api::filename_of(path), ""));
            jup_clipboard_files_moved(moved);
        }
        return true;
    }, false);
}
