// The cells that draw a list entry: an icon and a text (panel rows), and an icon with a bold
// title over a second line (the drive list). They draw with a QPainter into a given frame, so
// any view or item delegate can use them. Texts are drawn as they are (never as markup).
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// The space kept free at each side of a text cell.
constexpr int c_cell_padding = 4;

class QPainter;

// Where the parts of an image-and-text cell go inside its frame.
struct image_and_text_layout {
    QRect icon_area;  // empty without image
    QRect image;      // empty without image
    QRect text;
};

class ImageAndTextCell {
public:
    const QIcon& image() const { return image_; }
    // The icon and the size it is drawn at; a null icon or an empty size: no image.
    void setImage(const QIcon& image, const QSize& size);
    void setText(const QString& text) { text_ = text; }
    const QString& text() const { return text_; }
    void setFont(const QFont& font) { font_ = font; }
    void setTextColor(const QColor& colour) { text_colour_ = colour; }
    void setDrawsBackground(bool draws) { draws_background_ = draws; }
    void setBackgroundColor(const QColor& colour) { background_ = colour; }
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
    // The first `length` characters of the text are the folders before a file's name (a
    // search's result). A text too wide for the cell is cut at its end; one with folders
    // keeps the file's name whole and gives up the folders from their start (the start folder
    // every result shares), and when even the name does not fit shows "…/" and the name cut
    // in the middle.
    void setFolderLength(int length) { folder_length_ = length; }
    // The text as drawn in a text area `width` wide.
    QString shownText(int width) const;

    // The icon area is as wide as the image plus 3; the image sits 3 from the left, centred
    // vertically; the text goes in the rest, 2 lower and 4 less high.
    image_and_text_layout layout(const QRect& frame) const;
    void drawWithFrame(QPainter& painter, const QRect& frame) const;
    // The text's size, wider by the image width plus 3 (by 3 without image).
    QSize cellSize() const;
    // The area where the text is edited or selected: the frame without the icon area.
    QRect editFrame(const QRect& frame) const;

private:
    bool has_image() const { return !image_.isNull() && !image_size_.isEmpty(); }

    QIcon image_;
    QSize image_size_;
    QString text_;
    QFont font_;
    QColor text_colour_ = Qt::black;
    bool draws_background_ = false;
    QColor background_ = Qt::white;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    int folder_length_ = 0;
};

class DriveCell {
public:
    void setImage(const QIcon& image, const QSize& size);
    void setTitle(const QString& title) { title_ = title; }
    void setComment(const QString& comment) { comment_ = comment; }
    const QString& comment() const { return comment_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    void setTextColor(const QColor& colour) { text_colour_ = colour; }
    void setDrawsBackground(bool draws) { draws_background_ = draws; }
    void setBackgroundColor(const QColor& colour) { background_ = colour; }

    // The icon area is as wide as the image plus 12, the image 6 from the left.
    image_and_text_layout layout(const QRect& frame) const;
    // The lines drawn in a text area of `size`: the bold title, then the comment wrapped,
    // the last visible line cut short with an ellipsis when the rest does not fit.
    QStringList textLines(const QSize& size) const;
    void drawWithFrame(QPainter& painter, const QRect& frame) const;
    // Always 120 x 50.
    static QSize cellSize() { return QSize(120, 50); }

private:
    bool has_image() const { return !image_.isNull() && !image_size_.isEmpty(); }

    QIcon image_;
    QSize image_size_;
    QString title_;
    QString comment_;
    bool highlighted_ = false;
    QColor text_colour_ = Qt::black;
    bool draws_background_ = false;
    QColor background_ = Qt::white;
};
