// File icons: the icon cache of a panel and the pictures of drives and connections.
//
// Pictures come from the desktop's icon theme (QMimeDatabase and QIcon::fromTheme); where the
// theme has none, the program's own pictures (resource ":/jup/icons/") stand in.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace wyn {
class wyn_file;
}

// The user-interface constants.
class WYNSystemDefaults {
public:
    // Row and tab icons: 16 x 16.
    static int iconSize() { return 16; }
    // The point size of the panel fonts.
    static int fontHeight() { return 11; }
};

// One of the program's own pictures by its name ("archive.png", "drive_ftp.png", ...); a null
// icon when there is no such picture.
QIcon named_image(const QString& name);
// The desktop theme's icon for a path (its content type), or a null icon when the theme has
// none. Reads the file to find its type.
QIcon workspace_icon_for_path(const std::string& path);

// The picture that stands for a connection or archive path ("drive_ftp.png" for "ftp://...",
// "archive.png" for "zip:/..."), or an empty name for any other path.
QString drive_picture_name(const std::string& path);
// The icon of a drive, volume, shortcut or connection path, meant to be drawn at 32 x 32:
// the picture of `drive_picture_name`, else the desktop's icon for the path.
QIcon get_image_by_path(const std::string& path);

// The icon cache of one panel. Answers at once, with a placeholder for a local file whose
// icon is not known yet; the panel calls `scheduleResolving` after each drawing pass, and the
// traverse queue then fetches all recorded icons in one batch and redraws the waiting views.
// Main thread only. Made with `create`: a pending batch keeps the cache alive.
class ImageExtractor : public std::enable_shared_from_this<ImageExtractor> {
public:
    static std::shared_ptr<ImageExtractor> create();
    ImageExtractor(const ImageExtractor&) = delete;
    ImageExtractor& operator=(const ImageExtractor&) = delete;

    // The icon for a file: folder for none; the parent picture for ".."; for a local file the
    // resolved icon or a placeholder (and `caller` is redrawn once it is resolved); for other
    // file systems the plain document and folder icons, except that a directory outside a
    // list (a tab) shows the network or archive picture.
    QIcon getImage(const std::shared_ptr<wyn::wyn_file>& file, QWidget* caller,
                   bool useForList = true);
    // Puts one batch on the traverse queue when icons are waiting.
    void scheduleResolving();
    // The batch: every waiting path gets the desktop's icon, or keeps its placeholder.
    void resolveImages();

    bool hasPending() const { return !imagesToResolve_.empty(); }
    const QIcon& imageParentDir() const { return imageParentDir_; }
    const QIcon& imageDefaultDir() const { return imageDefaultDir_; }
    const QIcon& imageDefault() const { return imageDefault_; }
    const QIcon& imageNetwork();
    const QIcon& imageArchive();

private:
    ImageExtractor();

    std::unordered_map<std::string, QIcon> imagesByPath_;
    std::unordered_map<std::string, QIcon> imagesToResolve_;
    std::vector<QPointer<QWidget>> viewsToNotify_;
    QIcon imageParentDir_;
    QIcon imageDefaultDir_;
    QIcon imageDefault_;
    QIcon imageNetwork_;
    QIcon imageArchive_;
};
