/*
 * Offers an update with its release notes and reports the user's choice to the update record once.
 * runModal starts in loading mode and fetches the notes while the dialog's event loop runs;
 * onNotesFetched then switches to the page or to an error text. The button handlers pass their
 * action to finalize, which empties ptr_arg, so the cancel sent at the end of runModal takes
 * effect only when no button has reported first.
 */
#include "ui/dialogs/check_update_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/desktop/wyn_web_fetch.h"
#include "ui/dialogs/jup_load_status.h"
#include "wyn_faces.h"
#include "wyn_log.h"

namespace {

constexpr int c_small_width = 420;
constexpr int c_small_height = 140;

QString translated(const char* key)
{
    return QString::fromStdString(wyn::get_services()->localize.load_string(key));
}

}  // namespace

// Answers nothing for any resource the notes ask for, so images or style sheets named in the HTML
// are not loaded from disk or network.
QVariant JUPNotesBrowser::loadResource(int, const QUrl&)
{
    return {};
}

JUPCheckUpdateDialog::JUPCheckUpdateDialog(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Update"));
    auto* layout = new QVBoxLayout(this);
    status = new JUPLoadStatus;
    layout->addWidget(status);
    webView = new JUPNotesBrowser;
    // Links are never followed inside: an https one opens in the browser, others do nothing.
    webView->setOpenLinks(false);
    webView->setOpenExternalLinks(false);
    connect(webView, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (wyn::macos::wyn_web_fetch::is_https(url)) QDesktopServices::openUrl(url);
    });
    layout->addWidget(webView, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttonIgnore = new QPushButton(QStringLiteral("Ignore This Update"));
    auto* later = new QPushButton(QStringLiteral("Later"));
    buttonDownload = new QPushButton(QStringLiteral("Download"));
    buttonDownload->setDefault(true);
    buttons->addWidget(buttonIgnore);
    buttons->addWidget(later);
    buttons->addWidget(buttonDownload);
    layout->addLayout(buttons);
    connect(buttonDownload, &QPushButton::clicked, this, &JUPCheckUpdateDialog::processDownload);
    connect(buttonIgnore, &QPushButton::clicked, this,
            &JUPCheckUpdateDialog::processIgnoreThisUpdate);
    connect(later, &QPushButton::clicked, this, &DialogBase::processCancel);

    smallWindowSize = QSize(c_small_width, c_small_height);
    // The large size is 3/2 by 5/2 of the small one: 420 by 140 gives 630 by 350. Multiplying
    // before dividing keeps these integer results exact.
    largeWindowSize = QSize(smallWindowSize.width() * 3 / 2, smallWindowSize.height() * 5 / 2);
    setFrameAutosaveName(QStringLiteral("update_window"));
}

JUPCheckUpdateDialog::~JUPCheckUpdateDialog() = default;

int JUPCheckUpdateDialog::runModal(QWidget* parent,
                                   std::shared_ptr<wyn::command::wyn_check_update_arg> arg)
{
    ptr_arg = std::move(arg);
    if (!ptr_arg) return 1;
    // Translated before the texts below are filled in.
    awakeFromNib();
    parentWindowRect = parent ? parent->frameGeometry() : QRect();
    showLoadingMode();
    // Deleting the fetch of an earlier run also drops its signal connection, so a late reply
    // cannot fill this run's page.
    delete fetch_.data();
    fetch_ = new wyn::macos::wyn_web_fetch(this);
    connect(fetch_, &wyn::macos::wyn_web_fetch::finished, this,
            &JUPCheckUpdateDialog::onNotesFetched);
    const QUrl notes(QString::fromStdString(ptr_arg->whats_new_url()), QUrl::StrictMode);
    if (wyn::macos::wyn_web_fetch::is_https(notes))
        fetch_->start(notes);
    else
        showErrorMode(QStringLiteral("not an https address"));
    const int result = DialogBase::runModal(parent);
    delete fetch_.data();
    // Closed without either button (Later, Escape, the close button).
    finalize(wyn::command::update_action_cancel);
    return result;
}

void JUPCheckUpdateDialog::onNotesFetched()
{
    if (!fetch_) return;
    if (!fetch_->failure().isEmpty()) {
        showErrorMode(fetch_->failure());
        return;
    }
    webView->setHtml(QString::fromUtf8(fetch_->body()));
    showPageMode();
}

QLabel* JUPCheckUpdateDialog::messageLabel() const
{
    return status->message();
}

QLabel* JUPCheckUpdateDialog::detailsLabel() const
{
    return status->details();
}

void JUPCheckUpdateDialog::showLoadingMode()
{
    status->showLoading(translated("IDS_UPDATE_DOWNLOAD_HISTORY"));
    webView->clear();
    webView->hide();
    placeWithSize(smallWindowSize);
}

void JUPCheckUpdateDialog::showPageMode()
{
    status->hide();
    webView->show();
    placeWithSize(largeWindowSize);
}

// Leaves the window at the size it has, which is the small one after showLoadingMode.
void JUPCheckUpdateDialog::showErrorMode(const QString& description)
{
    status->showFailure(translated("IDS_UPDATE_DOWNLOAD_HISTORY_ERROR"), description);
    webView->hide();
}

// Aligns the new size with the parent's frame as runModal recorded it; without a parent that
// rectangle is null.
void JUPCheckUpdateDialog::placeWithSize(const QSize& size)
{
    setGeometry(alignRectByParentWithSize(parentWindowRect, size, geometry().topLeft()));
}

// Moving out of ptr_arg first makes a second call return at the null check, even when the record
// threw during the first.
void JUPCheckUpdateDialog::finalize(wyn::command::update_action action)
{
    const auto arg = std::move(ptr_arg);
    if (!arg) return;
    wyn::guarded([&] { arg->finalize(action); }, false);
}

void JUPCheckUpdateDialog::processDownload()
{
    if (ptr_arg) {
        // Only the https page opens, in the browser; nothing is downloaded or run from here.
        const QUrl page(QString::fromStdString(ptr_arg->download_url()), QUrl::StrictMode);
        if (wyn::macos::wyn_web_fetch::is_https(page)) QDesktopServices::openUrl(page);
    }
    // Comes after the address is read, because finalize empties ptr_arg, and before processOk, so
    // the cancel in runModal finds nothing left to report.
    finalize(wyn::command::update_action_download);
    processOk();
}

// Ends through processOk as Download does, so the two are told apart by the reported action, not
// by how the dialog ends.
void JUPCheckUpdateDialog::processIgnoreThisUpdate()
{
    finalize(wyn::command::update_action_ignore);
    processOk();
}
