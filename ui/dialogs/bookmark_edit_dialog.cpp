/*
 * Edits a copy of a bookmark in two text fields. runModal loads the fields and the rectangle, the
 * base run calls dataToControls to place the dialog, and the caller then reads the result with
 * getBookmark.
 */
#include "ui/dialogs/bookmark_edit_dialog.h"

#include <tuple>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/jup_rect.h"

namespace {

constexpr int c_field_width = 320;

}  // namespace

BookmarkEditDialog::BookmarkEditDialog(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Bookmark"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    bookmarkName = new QLineEdit;
    bookmarkPath = new QLineEdit;
    bookmarkName->setMinimumWidth(c_field_width);
    form->addRow(new QLabel(QStringLiteral("Name:")), bookmarkName);
    form->addRow(new QLabel(QStringLiteral("Path:")), bookmarkPath);
    layout->addLayout(form);
    std::tie(buttonOK, buttonCancel) = addOkCancelButtons(layout);
    // centerWindowInRect works from the current frame size, so the dialog takes its layout size
    // before a first run.
    adjustSize();
}

int BookmarkEditDialog::runModal(QWidget* parent, const wyn::wyn_rect& rect,
                                 const wyn::wyn_bookmark& bookmark)
{
    bookmarkName->setText(QString::fromStdString(bookmark.name));
    bookmarkPath->setText(QString::fromStdString(bookmark.path));
    rectParent = convertWynRectToQRect(rect);
    return DialogBase::runModal(parent);
}

void BookmarkEditDialog::dataToControls()
{
    centerWindowInRect(rectParent);
    bookmarkName->selectAll();
    bookmarkName->setFocus();
}

// Reads the fields whatever the outcome; after a cancel they still hold the unconfirmed text, so
// the caller must look at runModal's answer first.
wyn::wyn_bookmark BookmarkEditDialog::getBookmark() const
{
    return {bookmarkName->text().toStdString(), bookmarkPath->text().toStdString()};
}
