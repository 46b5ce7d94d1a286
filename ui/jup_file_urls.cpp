#include "ui/jup_file_urls.h"

#include <unistd.h>

#include <cctype>
#include <vector>

#include <QMimeData>

#include "ui/jup_file_mime_types.h"
#include "wyn_path_api.h"

namespace {

const QByteArray c_file_scheme = "file:";

// The machine's own name, as a sender on this machine may write it as the URI's host.
QByteArray host_name()
{
    std::vector<char> name(256, '\0');
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return QByteArray(name.data());
}

bool is_this_machine(const QByteArray& host)
{
    if (host.isEmpty())
        return true;
    const QByteArray lower = host.toLower();
    return lower == "localhost" || lower == host_name().toLower();
}

QList<QByteArray> lines_of(const QByteArray& text)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.push_back(trimmed);
    }
    return lines;
}

}  // namespace

QByteArray jup_file_uri(const std::string& path)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return "file://" + bytes.toPercentEncoding("/");
}

QByteArray jup_file_url(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return jup_file_uri(path);
    const std::size_t scheme_end = path.find("://");
    if (scheme_end == std::string::npos || scheme_end == 0)
        return {};
    for (std::size_t i = 0; i < scheme_end; ++i)
        if (!std::isalpha(static_cast<unsigned char>(path[i])))
            return {};
    // An archive's entry ("zip://tmp/a.zip/docs") is nothing another program could open.
    if (wyn::path_api::parse_packer_prefix(path.substr(0, scheme_end + 1)) != wyn::packer_none)
        return {};
    // The authority stays as the program wrote it; the folder and name are bytes.
    const std::size_t path_start = path.find('/', scheme_end + 3);
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    if (path_start == std::string::npos)
        return bytes;
    return bytes.left(static_cast<qsizetype>(path_start)) +
           bytes.mid(static_cast<qsizetype>(path_start)).toPercentEncoding("/");
}

std::optional<std::string> jup_local_path_of_uri(QByteArray uri)
{
    uri = uri.trimmed();
    if (!uri.left(c_file_scheme.size()).toLower().startsWith(c_file_scheme))
        return std::nullopt;
    QByteArray rest = uri.mid(c_file_scheme.size());
    if (rest.startsWith("//")) {
        const qsizetype path_start = rest.indexOf('/', 2);
        if (path_start < 0 || !is_this_machine(rest.mid(2, path_start - 2)))
            return std::nullopt;
        rest = rest.mid(path_start);
    }
    // A raw "?" or "#" would start a query or fragment: the file it names is not the file the
    // sender meant, so the entry is refused rather than guessed at.
    if (!rest.startsWith('/') || rest.contains('?') || rest.contains('#'))
        return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    if (path.contains('\0'))
        return std::nullopt;
    return path.toStdString();
}

QByteArray jup_uri_list(const std::list<std::string>& paths)
{
    QByteArray list;
    for (const auto& path : paths)
        list += jup_file_uri(path) + "\r\n";
    return list;
}

QByteArray jup_paths_as_text(const std::list<std::string>& paths)
{
    QByteArray text;
    for (const auto& path : paths) {
        if (!text.isEmpty())
            text += '\n';
        text += QByteArray(path.data(), static_cast<qsizetype>(path.size()));
    }
    return text;
}

std::list<std::string> jup_local_paths_of_uri_list(const QByteArray& list)
{
    std::list<std::string> paths;
    for (const QByteArray& line : lines_of(list)) {
        if (line.startsWith('#'))
            continue;
        if (auto path = jup_local_path_of_uri(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

std::list<std::string> jup_local_paths_of_mime_data(const QMimeData* data)
{
    if (!data)
        return {};
    if (data->hasFormat(jup_mime_uri_list))
        return jup_local_paths_of_uri_list(data->data(jup_mime_uri_list));
    if (data->hasFormat(jup_mime_gnome_copied_files)) {
        // The first line says "cut" or "copy"; the URIs follow.
        QList<QByteArray> lines = lines_of(data->data(jup_mime_gnome_copied_files));
        if (!lines.isEmpty())
            lines.pop_front();
        return jup_local_paths_of_uri_list(lines.join('\n'));
    }
    return {};
}
