// The visited-directories menu: the history of the active panel's folders, popped up at the
// panel; the current folder is checked. Made for each run.
#pragma once

#include <string>

#include <QMenu>

#include "wyn_dialogs_args.h"

class VisitedDirectoryMenu : public QMenu {
    Q_OBJECT

public:
    explicit VisitedDirectoryMenu(QWidget* parent = nullptr);

    // Pops up at (left, top) of the argument's rectangle and returns when the menu closes:
    // true when a folder was chosen (written to `current`), else false (`current` as it
    // was). `placeholder`, the text shown for an empty history, is not a folder: its item
    // is disabled.
    bool DisplayMenu(wyn::command::wyn_visited_dirs_arg& arg, const std::string& placeholder);

    const std::string& activeDirectory() const { return activeDirectory_; }

private slots:
    void onClickMenu(QAction* item);

private:
    std::string activeDirectory_;
    bool chosen_ = false;
};
