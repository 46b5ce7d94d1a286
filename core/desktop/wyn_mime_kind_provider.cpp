/*
 * Looks a path up in Qt's MIME database and hands back the comment of the matched type.
 */
#include "core/desktop/wyn_mime_kind_provider.h"

#include <QFile>
#include <QMimeDatabase>

namespace wyn::macos {

std::string wyn_mime_kind_provider::get_file_kind(const std::string& path)
{
    const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(path)));
    // The default type is the generic binary fallback, so its comment would say nothing about the
    // file.
    if (!type.isValid() || type.isDefault()) return {};
    return type.comment().toStdString();
}

}  // namespace wyn::macos
