// Local files as `file:` URIs, the form every desktop exchanges them in through drags and the
// clipboard. Paths are bytes: a name that is not UTF-8 survives the round trip through its
// percent-encoded URI.
#pragma once

#include <list>
#include <optional>
#include <string>

#include <QByteArray>

class QMimeData;

// "file://" followed by the path with every byte other than ASCII letters, digits, "-", ".",
// "_", "~" and "/" percent-encoded.
QByteArray jup_file_uri(const std::string& path);

// The URL other programs know a file of this program by: the `file:` URI of a local path,
// the percent-encoded URL of a server's file ("sftp://user@host/a%20b"), empty for anything
// else (an archive's entry).
QByteArray jup_file_url(const std::string& path);

// The local path a URI names, or nothing when it is not a local file: another scheme, a host
// other than this machine ("localhost" and the machine's own name count as local), a relative
// path, a query or fragment, or an encoded NUL. Both "file:///p" and "file:/p" are read.
std::optional<std::string> jup_local_path_of_uri(QByteArray uri);

// A "text/uri-list" body: each path's URI followed by CR LF.
QByteArray jup_uri_list(const std::list<std::string>& paths);
// The paths as text, one per line (no line end after the last); for text fields and editors.
QByteArray jup_paths_as_text(const std::list<std::string>& paths);
// The local paths of the lines of a URI list, in order; comment lines and every URI that is
// not a local file are left out. Takes LF as well as CR LF line ends.
std::list<std::string> jup_local_paths_of_uri_list(const QByteArray& list);

// The local files a drop or a paste offers: those of its "text/uri-list", else those of the
// GNOME clipboard form. Never anything but local `file:` URIs.
std::list<std::string> jup_local_paths_of_mime_data(const QMimeData* data);
