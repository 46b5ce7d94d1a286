// The bookmark editor: a bookmark's name and path, taken as typed. One instance is reused.
#pragma once

#include "core/services/wyn_bookmark_shortcut_provider.h"
#include "ui/dialog_base.h"

class QLineEdit;
class QPushButton;

class BookmarkEditDialog : public DialogBase {
    Q_OBJECT

public:
    explicit BookmarkEditDialog(QWidget* parent = nullptr);

    // Shows the bookmark centred on `rect`; 0 confirmed, 1 cancelled.
    int runModal(QWidget* parent, const wyn::wyn_rect& rect, const wyn::wyn_bookmark& bookmark);
    // The bookmark as the fields hold it.
    wyn::wyn_bookmark getBookmark() const;

    QLineEdit* nameField() const { return bookmarkName; }
    QLineEdit* pathField() const { return bookmarkPath; }
    QPushButton* okButton() const { return buttonOK; }
    QPushButton* cancelButton() const { return buttonCancel; }

    void dataToControls() override;

private:
    QLineEdit* bookmarkName;
    QLineEdit* bookmarkPath;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
    QRect rectParent;
};
