/*
 * Finds icons for files and drives, from the program's own pictures or from the desktop theme.
 * ImageExtractor keeps drawing fast: getImage answers at once with a known icon or a placeholder
 * and notes the path and the widget, scheduleResolving queues a job, and resolveImages looks up
 * the real icons and repaints those widgets. The next drawing then finds the icons by path. The
 * view has to call scheduleResolving after getImage, which queues no job itself.
 */
#include "ui/image_extractor.h"

#include <algorithm>
#include <cctype>

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_file.h"
#include "wyn_path_api.h"

namespace {

const QString c_resource_folder = QStringLiteral(":/jup/icons/");

QIcon workspace_or_own(const std::string& path, const QString& own)
{
    QIcon icon = workspace_icon_for_path(path);
    return icon.isNull() ? named_image(own) : icon;
}

}  // namespace

// "parent_folder.png" and "parent_folder" both lead to ":/jup/icons/parent_folder.svg". An unknown
// name gives a null icon, which callers test in order to fall back.
QIcon named_image(const QString& name)
{
    // The pictures are drawn as SVG; callers use the names the artwork is known by.
    QString base = name;
    if (base.endsWith(QLatin1String(".png")))
        base.chop(4);
    const QString path = c_resource_folder + base + QLatin1String(".svg");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

// Tries the icon of the exact type, then that of its family: "text-x-c++src" first, then
// "text-x-generic". The result is null when the theme has neither. Detecting the type may read the
// file's content, which is why ImageExtractor does not do this while drawing.
QIcon workspace_icon_for_path(const std::string& path)
{
    const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(path)));
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

QString drive_picture_name(const std::string& path)
{
    if (path.find("://") == std::string::npos)
        return {};
    if (wyn::path_api::starts_with_nocase(path, "ftp://"))
        return QStringLiteral("drive_ftp.png");
    if (wyn::path_api::starts_with_nocase(path, "ssh://") || wyn::path_api::starts_with_nocase(path, "sftp://"))
        return QStringLiteral("drive_sftp.png");
    if (wyn::path_api::starts_with_nocase(path, "ios://"))
        return QStringLiteral("drive_ipod.png");
    // Cuts the prefix just past the first character of the separator. If the separator is not
    // found, npos + 1 wraps to 0 and the part is empty.
    const std::string part = path.substr(0, path.find(wyn::c_prefix_separator) + 1);
    if (wyn::path_api::parse_packer_prefix(part) != wyn::packer_none)
        return QStringLiteral("archive.png");
    return {};
}

QIcon get_image_by_path(const std::string& path)
{
    const QString picture = drive_picture_name(path);
    if (!picture.isEmpty())
        if (QIcon icon = named_image(picture); !icon.isNull())
            return icon;
    // isDir() is also false for a path that does not exist, so the fallback picture is then the
    // document.
    const bool directory = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).isDir();
    return workspace_or_own(path, directory ? QStringLiteral("folder.png")
                                            : QStringLiteral("document.png"));
}

// scheduleResolving calls shared_from_this(), which works only on an object already owned by a
// shared_ptr; creating it here provides that.
std::shared_ptr<ImageExtractor> ImageExtractor::create()
{
    return std::shared_ptr<ImageExtractor>(new ImageExtractor());
}

ImageExtractor::ImageExtractor()
    : imageParentDir_(named_image(QStringLiteral("parent_folder.png"))),
      imageDefaultDir_(workspace_or_own("/tmp", QStringLiteral("folder.png"))),
      // A name that does not exist: the desktop's icon of a plain text document.
      imageDefault_(workspace_or_own("*.txt", QStringLiteral("document.png")))
{
}

const QIcon& ImageExtractor::imageNetwork()
{
    // A null icon means not loaded yet. If the picture cannot be found, it stays null and the
    // lookup is repeated on each call.
    if (imageNetwork_.isNull())
        imageNetwork_ = named_image(QStringLiteral("network.png"));
    return imageNetwork_;
}

const QIcon& ImageExtractor::imageArchive()
{
    if (imageArchive_.isNull())
        imageArchive_ = named_image(QStringLiteral("archive.png"));
    return imageArchive_;
}

QIcon ImageExtractor::getImage(const std::shared_ptr<wyn::wyn_file>& file, QWidget* caller,
                               bool useForList)
{
    if (!file)
        return imageDefaultDir_;
    const std::uint32_t parent = wyn::file_flag_directory | wyn::file_flag_parent;
    // Both bits must be set. Testing for a nonzero result would also match an ordinary directory.
    if ((file->flags & parent) == parent)
        return imageParentDir_;
    const bool directory = file->flags & wyn::file_flag_directory;
    if (file->get_file_type() == wyn::file_type_local) {
        if (const auto found = imagesByPath_.find(file->path); found != imagesByPath_.end())
            return found->second;
        const QIcon& placeholder = directory ? imageDefaultDir_ : imageDefault_;
        // Keyed by path, so a file drawn several times before the job runs is looked up once. The
        // placeholder is stored as the answer for a failed lookup.
        imagesToResolve_[file->path] = placeholder;
        if (caller && std::find(viewsToNotify_.begin(), viewsToNotify_.end(), caller) ==
                          viewsToNotify_.end())
            viewsToNotify_.emplace_back(caller);
        return placeholder;
    }
    if (!directory)
        return imageDefault_;
    // In a list, folders of network and archive files look like any other folder; their special
    // pictures are used only elsewhere.
    if (useForList)
        return imageDefaultDir_;
    switch (file->get_file_type()) {
        case wyn::file_type_network:
            return imageNetwork();
        case wyn::file_type_archive:
            return imageArchive();
        default:
            return imageDefaultDir_;
    }
}

void ImageExtractor::scheduleResolving()
{
    if (imagesToResolve_.empty())
        return;
    // Called while drawing: nothing may leave it. The job holds the cache: a panel closed
    // meanwhile leaves the job harmless.
    wyn::guarded([this] {
        wyn::get_services()->traverse_queue.schedule(
            [cache = shared_from_this()] { cache->resolveImages(); });
    }, false);
}

// Several jobs may be queued before the first one runs. That one handles all the waiting paths,
// and the others find the map empty and return.
void ImageExtractor::resolveImages()
{
    if (imagesToResolve_.empty())
        return;
    for (const auto& [path, placeholder] : imagesToResolve_) {
        const QIcon icon = workspace_icon_for_path(path);
        // The placeholder is recorded when nothing better is found, so that getImage finds the
        // path next time and does not queue it again.
        imagesByPath_[path] = icon.isNull() ? placeholder : icon;
    }
    imagesToResolve_.clear();
    // update() only requests a repaint, which comes after the new icons are in place. Widgets
    // destroyed in the meantime have become null and are skipped.
    for (const QPointer<QWidget>& view : viewsToNotify_)
        if (view)
            view->update();
    viewsToNotify_.clear();
}
