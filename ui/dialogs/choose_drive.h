// The places list: volumes, home, network connections, devices and bookmarks, as the
// shortcut registry's providers supply them. Besides choosing a place it creates, edits,
// deletes, connects and disconnects places through their providers, and unmounts a
// connected volume from its row. Follows the files-changed notices, so a volume that goes
// away leaves the list. One instance is reused.
#pragma once

#include <string>

#include <boost/signals2/connection.hpp>

#include "ui/dialog_base.h"
#include "wyn_faces.h"

class QModelIndex;
class QPushButton;
class ShortcutView;

class ChooseDrive : public DialogBase {
    Q_OBJECT

public:
    explicit ChooseDrive(QWidget* parent = nullptr);
    ~ChooseDrive() override;

    void setDrivePath(const std::string& path) { targetPath = path; }
    const std::string& drivePath() const { return targetPath; }
    // The panel's bounds the window centres on.
    void setParentRect(const QRect& rect) { rectParent = rect; }
    // Lists the places (bookmarks only in bookmark mode) with `drivePath` preselected and
    // runs; 0 when a place was chosen (then in `drivePath`), 1 when cancelled.
    int runModal(QWidget* parent, bool onlyBookmarks);

    ShortcutView* view() const { return shortcutView; }
    QPushButton* newButton() const { return addButton; }
    QPushButton* editShortcutButton() const { return editButton; }
    QPushButton* deleteShortcutButton() const { return deleteButton; }
    QPushButton* connectShortcutButton() const { return connectButton; }
    QPushButton* disconnectShortcutButton() const { return disconnectButton; }
    QPushButton* okButton() const { return buttonOK; }
    QPushButton* cancelButton() const { return buttonCancel; }

    bool dataFromControls() override;

public slots:
    // OK and double click: connects a place that must be connected first, then ends; a
    // connect that throws or answers false (its password question cancelled) keeps the list
    // open.
    void onGoTo();
    void onNew();
    void onEdit();
    void onDelete();
    void onConnect();
    // Disconnects (unmounts) a connected place, as its row's image does.
    void onDisconnect();
    // A click on the row's image column (index 2) of a connected place unmounts it.
    void onClick(const QModelIndex& index);
    void onSelectChanged();

private:
    // Runs the unmount action on the row's place and lists the places again.
    void unmountRow(int row);
    // The first provider of the type that New creates in this mode; null when none.
    std::shared_ptr<wyn::wyn_shortcut_provider> choiceActiveProvider() const;
    void onFilesNotify(const wyn::wyn_notify_ptr& info);
    // The selected row's shortcut and its row; with none, traces
    // "<action>: no shortcut found for row = <row>" and answers empty.
    std::shared_ptr<wyn::wyn_shortcut_face> selectedShortcut(const char* action, int& row) const;
    wyn::wyn_rect ownRect() const;

    ShortcutView* shortcutView;
    QPushButton* addButton;
    QPushButton* editButton;
    QPushButton* deleteButton;
    QPushButton* connectButton;
    QPushButton* disconnectButton;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
    std::string targetPath;
    QRect rectParent;
    bool bookmarksMode = false;
    boost::signals2::connection notify_connection;
};
