/*
 * Fills a list view with places, keeps the action buttons in step with the selected row, and
 * passes each action to the provider of that row's shortcut. An action finds its shortcut through
 * the view, runs inside wyn::guarded, reloads the list where the place may have changed and ends
 * by refreshing the buttons or relying on the selection signal. The path in targetPath goes in
 * before a run to preselect a row and comes out again on confirmation. Removal notices reach the
 * same reload from outside, so a row number is good only until the next reload.
 */
#include "ui/dialogs/choose_drive.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/commands/wyn_command.h"
#include "core/commands/wyn_command_error_handler.h"
#include "ui/dialogs/shortcut_view.h"
#include "wyn_exception.h"
#include "ui/jup_rect.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace {

// Needs the services to be up, as the localizer is reached through them; the loaded string is read
// as UTF-8.
QString translated(const char* key)
{
    return QString::fromStdString(wyn::get_services()->localize.load_string(key));
}

}  // namespace

ChooseDrive::ChooseDrive(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Places and Devices"));
    auto* layout = new QVBoxLayout(this);
    shortcutView = new ShortcutView;
    layout->addWidget(shortcutView);

    auto* actions = new QHBoxLayout;
    addButton = new QPushButton(QStringLiteral("New"));
    editButton = new QPushButton(QStringLiteral("Edit"));
    deleteButton = new QPushButton(QStringLiteral("Delete"));
    connectButton = new QPushButton(QStringLiteral("Connect"));
    disconnectButton = new QPushButton(QStringLiteral("Disconnect"));
    for (QPushButton* button :
         {addButton, editButton, deleteButton, connectButton, disconnectButton}) {
        // An auto-default button takes over Enter while it has the focus; switching that off
        // leaves Enter to OK.
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    actions->addStretch();
    layout->addLayout(actions);

    auto* buttons = new QDialogButtonBox;
    buttonOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttonCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttonOK->setDefault(true);
    // OK and Cancel are wired one by one below, so the box itself must have no connection to this
    // dialog that would answer the same click a second time.
    disconnect(buttons, nullptr, this, nullptr);
    layout->addWidget(buttons);

    connect(buttonOK, &QPushButton::clicked, this, &ChooseDrive::onGoTo);
    connect(buttonCancel, &QPushButton::clicked, this, &ChooseDrive::processCancel);
    connect(addButton, &QPushButton::clicked, this, &ChooseDrive::onNew);
    connect(editButton, &QPushButton::clicked, this, &ChooseDrive::onEdit);
    connect(deleteButton, &QPushButton::clicked, this, &ChooseDrive::onDelete);
    connect(connectButton, &QPushButton::clicked, this, &ChooseDrive::onConnect);
    connect(disconnectButton, &QPushButton::clicked, this, &ChooseDrive::onDisconnect);
    connect(shortcutView, &QAbstractItemView::clicked, this, &ChooseDrive::onClick);
    connect(shortcutView, &QAbstractItemView::doubleClicked, this, &ChooseDrive::onGoTo);
    // A view has no selection model until it has a model, so ShortcutView must have set its model
    // by now. A later setModel would bring a new selection model, and this connection would stay
    // with the old one.
    connect(shortcutView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ChooseDrive::onSelectChanged);

    // Notices posted by workers arrive through the traverse queue on the main thread; any
    // other thread's are carried over to it.
    notify_connection =
        wyn::get_services()->subscribe_files_changed([this](wyn::wyn_notify_ptr info) {
            // With this as the context, Qt runs the call directly on the dialog's own thread and
            // queues it from another, dropping a queued call if the dialog is destroyed first. The
            // copied info keeps the notice alive until then.
            QMetaObject::invokeMethod(this, [this, info] { onFilesNotify(info); });
        });
    // Nothing has signalled a selection yet, so the buttons get their first state here.
    onSelectChanged();
    adjustSize();
}

ChooseDrive::~ChooseDrive()
{
    // The subscribed lambda holds this and must not outlive the dialog. The pointer is tested
    // because the dialog can be destroyed when there are no services left to unsubscribe from.
    if (auto* services = wyn::get_services_insance())
        services->unsubscribe_files_changed(notify_connection);
}

int ChooseDrive::runModal(QWidget* parent, bool onlyBookmarks)
{
    // Set before anything else in the run: the filter, the title and later the provider that New
    // picks all follow this flag.
    bookmarksMode = onlyBookmarks;
    shortcutView->setFilter(bookmarksMode ? wyn::provider_bookmarks : -1);
    shortcutView->reload(targetPath);
    // A reload can put another shortcut behind the same row number, so the buttons are refreshed
    // without waiting for a selection signal.
    onSelectChanged();
    // The window title is translated on the first run; the mode's title replaces it each run.
    support().awakeFromNib();
    setWindowTitle(
        translated(bookmarksMode ? "IDS_BOOKMARKS_CAPTION" : "IDS_PLACES_DEVICES_CAPTION"));
    centerWindowInRect(rectParent);
    return DialogBase::runModal(parent);
}

bool ChooseDrive::dataFromControls()
{
    // Writes to the member that runModal preselects from, so a reused dialog opens on the last
    // choice unless setDrivePath is called in between. It never refuses the selection.
    targetPath = shortcutView->selectedPath();
    return true;
}

std::shared_ptr<wyn::wyn_shortcut_face> ChooseDrive::selectedShortcut(const char* action,
                                                                      int& row) const
{
    // The row is written even when no shortcut is found, so callers must test the returned
    // pointer, not the row.
    row = shortcutView->selectedRow();
    auto shortcut = shortcutView->targetByRow(row);
    if (!shortcut) WYN_LOG(1) << action << ": no shortcut found for row = " << row;
    return shortcut;
}

wyn::wyn_rect ChooseDrive::ownRect() const
{
    return convertQRectToWynRect(getScreenBounds());
}

void ChooseDrive::onGoTo()
{
    int row = -1;
    const auto shortcut = selectedShortcut("goto", row);
    if (!shortcut) return;
    const unsigned flags = shortcut->get_flags();
    // Both bits are needed: a place that is not connectable, or is already connected, goes
    // straight to processOk.
    if ((flags & wyn::shortcut_connectable) && (flags & wyn::shortcut_not_connected)) {
        WYN_LOG(2) << "goto: shortcut is not connected, row = " << row;
        // Questions of the connect (a password the keyring does not have) are asked here;
        // one answered abort keeps the list open, as a failure does.
        wyn::command::wyn_command_error_handler handler;
        // Stays false if connect throws, so an exception and a refusal both end at the return
        // below. The call is synchronous because the dialog may close only once the result is
        // known.
        bool connected = false;
        wyn::guarded([&] {
            connected = shortcut->get_provider().connect(shortcut, wyn::call_sync, handler);
        });
        if (!connected) return;
    }
    processOk();
}

std::shared_ptr<wyn::wyn_shortcut_provider> ChooseDrive::choiceActiveProvider() const
{
    // New makes a bookmark in bookmark mode and a network connection otherwise, even though the
    // full list shows other kinds too.
    const int wanted = bookmarksMode ? wyn::provider_bookmarks : wyn::provider_network;
    for (const auto& provider : wyn::get_services()->shortcut_man.get_list())
        if (provider->get_type() == wanted) return provider;
    return {};
}

void ChooseDrive::onNew()
{
    WYN_LOG(1) << "new shortcut";
    const auto provider = choiceActiveProvider();
    if (!provider) {
        WYN_LOG(1) << "can't create new connection because no acceptable provider is found";
        return;
    }
    wyn::guarded([&] {
        // An empty result means the user backed out, and the list is left untouched. Otherwise the
        // reload is given the new path, so the new place becomes the selected one.
        const auto made = provider->new_shortcut(this, ownRect());
        if (!made) {
            WYN_LOG(2) << "... cancelled";
            return;
        }
        WYN_LOG(2) << "new shortcut, host: " << wyn::path_api::strip_url_password(made->get_path());
        shortcutView->reload(made->get_path());
    });
}

void ChooseDrive::onEdit()
{
    int row = -1;
    const auto shortcut = selectedShortcut("edit shortcut", row);
    if (!shortcut) return;
    const std::string shown = wyn::path_api::strip_url_password(shortcut->get_path());
    WYN_LOG(2) << "edit shortcut: by index: " << row << ", host: " << shown;
    wyn::guarded([&] {
        if (!shortcut->get_provider().edit_shortcut(shortcut, this, ownRect())) return;
        WYN_LOG(2) << "edit shortcut complete: by index: " << row
                   << ", host: " << wyn::path_api::strip_url_password(shortcut->get_path());
        // The path is read again because the edit may have changed it; the one taken before the
        // edit might no longer match a row.
        shortcutView->reload(shortcut->get_path());
    });
}

void ChooseDrive::onDelete()
{
    int row = -1;
    const auto shortcut = selectedShortcut("delete shortcut", row);
    if (!shortcut) return;
    WYN_LOG(2) << "delete shortcut: by index: " << row
               << ", host: " << wyn::path_api::strip_url_password(shortcut->get_path());
    wyn::guarded([&] {
        if (!shortcut->get_provider().delete_shortcut(shortcut)) return;
        shortcutView->reload({});
        const int count = shortcutView->rowCount();
        // Keeps the selection near the deleted row. With five rows, deleting row 1 leaves four and
        // selects min(1, 3) = 1, the row that moved up; deleting row 4 selects min(4, 3) = 3, the
        // new last one. An empty list gets -1.
        shortcutView->selectRowAlone(count == 0 ? -1 : std::min(row, count - 1));
    });
    onSelectChanged();
}

void ChooseDrive::onConnect()
{
    int row = -1;
    const auto shortcut = selectedShortcut("connect", row);
    if (!shortcut) return;
    wyn::command::wyn_command_error_handler handler;
    // Unlike onGoTo, this ignores the answer and leaves the dialog open.
    wyn::guarded([&] { shortcut->get_provider().connect(shortcut, wyn::call_async, handler); });
}

void ChooseDrive::onDisconnect()
{
    int row = -1;
    const auto shortcut = selectedShortcut("connect", row);
    if (shortcut && (shortcut->get_flags() & wyn::shortcut_connected)) unmountRow(row);
}

void ChooseDrive::onClick(const QModelIndex& index)
{
    // Clicks in other columns only select. The row comes from the click itself, not from the
    // selection.
    if (index.column() != ShortcutView::column_unmount) return;
    const auto shortcut = shortcutView->targetByRow(index.row());
    if (!shortcut || !(shortcut->get_flags() & wyn::shortcut_connected)) return;
    unmountRow(index.row());
}

void ChooseDrive::unmountRow(int row)
{
    const auto shortcut = shortcutView->targetByRow(row);
    if (!shortcut) return;
    // Copied so that the reload after the command can still look for this place, even if a removal
    // notice has refilled the list meanwhile.
    const std::string path = shortcut->get_path();
    wyn::guarded([&] {
        wyn::wyn_service& services = *wyn::get_services();
        auto context = std::make_shared<wyn::command::wyn_command_context>();
        services.filesystem_man.get_by_path(path, context->object, wyn::throw_error_handler);
        // The command works on a context, not on a row: it gets the resolved object and the
        // directory part of the path, and the other parts are not asked for.
        wyn::path_api::split_path(path, &context->current_directory, nullptr, nullptr, nullptr);
        services.processor.run_command(wyn::wyn_action::unmount_volume,
                                       wyn::wyn_run_details{0, false}, context);
        shortcutView->reload(path);
    });
    // Stands outside the guarded block so the buttons are refreshed after a failed unmount too.
    onSelectChanged();
}

void ChooseDrive::onSelectChanged()
{
    const int row = shortcutView->selectedRow();
    WYN_LOG(1) << "SEL_CHANGED: " << row;
    const auto shortcut = shortcutView->targetByRow(row);
    // No shortcut gives flags of 0, which turns all four buttons off; New does not depend on the
    // selection and is left alone.
    const unsigned flags = shortcut ? shortcut->get_flags() : 0;
    editButton->setEnabled(flags & wyn::shortcut_editable);
    deleteButton->setEnabled(flags & wyn::shortcut_deletable);
    connectButton->setEnabled((flags & wyn::shortcut_connectable) &&
                              (flags & wyn::shortcut_not_connected));
    disconnectButton->setEnabled(flags & wyn::shortcut_connected);
}

void ChooseDrive::onFilesNotify(const wyn::wyn_notify_ptr& info)
{
    // Other kinds of notice are ignored. A removal reloads with an empty path, since the place
    // selected before may be the one that went away.
    if (!info || info->kind != wyn::notify::notify_removed) return;
    shortcutView->reload({});
    shortcutView->viewport()->update();
    onSelectChanged();
}
