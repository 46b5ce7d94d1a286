/*
 * Runs one popup of folders: exec() blocks in DisplayMenu while the triggered signal lets
 * onClickMenu record the pick, and DisplayMenu then copies that record into the caller's argument.
 */
#include "ui/dialogs/visited_directory_menu.h"

#include <QAction>
#include <QPoint>

VisitedDirectoryMenu::VisitedDirectoryMenu(QWidget* parent) : QMenu(parent)
{
    connect(this, &QMenu::triggered, this, &VisitedDirectoryMenu::onClickMenu);
}

bool VisitedDirectoryMenu::DisplayMenu(wyn::command::wyn_visited_dirs_arg& arg,
                                       const std::string& placeholder)
{
    for (const auto& dir : arg.dirs) {
        QString title = QString::fromStdString(dir);
        // A folder name is shown as it is: "&" would otherwise mark a shortcut letter.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = addAction(title);
        if (!placeholder.empty() && dir == placeholder) {
            item->setEnabled(false);
            continue;
        }
        // The folder travels as item data because the title has been altered: for "a&b" the title
        // is "a&&b" while the data stays "a&b". The placeholder gets no data, which onClickMenu
        // takes as no folder.
        item->setData(QByteArray::fromStdString(dir));
        item->setCheckable(true);
        item->setChecked(dir == arg.current);
    }
    exec(QPoint(arg.rect.left, arg.rect.top));
    if (!chosen_) return false;
    arg.current = activeDirectory_;
    return true;
}

void VisitedDirectoryMenu::onClickMenu(QAction* item)
{
    if (!item || !item->data().isValid()) return;
    activeDirectory_ = item->data().toByteArray().toStdString();
    chosen_ = true;
}
