/*
 * Runs one page load as a modal dialog and reports through the caller's record whether an awaited
 * address was reached or the load failed. Main-frame navigations arrive from JUPHttpPage through
 * onNavigation, and the ends of loads through onLoadingChanged; both put addresses to
 * testRedirectURL. The first match sets redirectOccured, after which further navigations are
 * refused and load events ignored, and closeMatched ends the run. The dialog object can be run
 * again, so runModal clears the earlier results before it starts and copies the new ones out after
 * the modal loop returns.
 */
#include "ui/dialogs/jup_http_dialog.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "ui/dialogs/jup_load_status.h"
#include "ui/jup_dialog_runners.h"
#include "wyn_log.h"

namespace {

// The size while only the status is visible, during loading and after a failure; a loaded page
// gets largeWindowSize instead.
constexpr int c_small_width = 420;
constexpr int c_small_height = 120;

}  // namespace

JUPHttpPage::JUPHttpPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
}

bool JUPHttpPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Frames inside the page load without being asked about, so an address reached only in a
    // subframe never ends the run.
    if (!isMainFrame || !onNavigation) return true;
    return onNavigation(url, type);
}

JUPHttpDialog::JUPHttpDialog(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Web Page"));
    // No storage name: an off-the-record profile, whose cookies and cache stay in memory.
    profile = new QWebEngineProfile(this);
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) {
                WYN_LOG(0) << "http_dlg download refused";
                download->cancel();
            });
    page = new JUPHttpPage(profile, this);
    page->onNavigation = [this](const QUrl& url, QWebEnginePage::NavigationType type) {
        return onNavigation(url, type);
    };
    auto* layout = new QVBoxLayout(this);
    status = new JUPLoadStatus;
    layout->addWidget(status);
    webView = new QWebEngineView;
    webView->setPage(page);
    layout->addWidget(webView, 1);
    connect(page, &QWebEnginePage::loadingChanged, this, &JUPHttpDialog::onLoadingChanged);
    smallWindowSize = QSize(c_small_width, c_small_height);
}

// Deletes the view and the page by hand, because the profile is a child of the dialog and goes
// only later, when the base class deletes its children.
JUPHttpDialog::~JUPHttpDialog()
{
    resetLastResults();
    // The page must go before its profile.
    delete webView;
    delete page;
}

// Leaves hideUrl and largeWindowSize alone: runModal sets the first on each run, and the second
// carries the last page's size over to the next run.
void JUPHttpDialog::resetLastResults()
{
    hasError = false;
    redirectOccured = false;
    started = false;
    strErrorDescr.clear();
    strRedirectURL.clear();
    caption.clear();
    errorCaption.clear();
    redirectCallback = nullptr;
}

std::string JUPHttpDialog::logged(const QUrl& url) const
{
    return hideUrl ? std::string("***") : url.toString().toStdString();
}

int JUPHttpDialog::runModal(QWidget* parent, wyn::command::wyn_run_http_arg& arg)
{
    resetLastResults();
    // Comes before the caller's title is set, so that the title is not handled as one of the
    // window's own texts.
    awakeFromNib();
    redirectCallback = arg.redirect_test;
    hideUrl = arg.hide_url;
    const QUrl address(QString::fromStdString(arg.url));
    WYN_LOG(2) << "http_dlg init: \"" << logged(address) << "\"";
    // The rectangle and both captions must be in place before showDownloadingMode, which uses the
    // rectangle and the loading caption at once.
    parentWindowRect = parent ? parent->frameGeometry() : QRect();
    setWindowTitle(QString::fromStdString(arg.title));
    caption = QString::fromStdString(arg.caption);
    errorCaption = QString::fromStdString(arg.error_caption);
    showDownloadingMode();
    // Loading is asynchronous: its events are handled in the modal loop started on the next line.
    page->load(address);
    DialogBase::runModal(parent);

    // Without a match the record's redirect_url keeps what the caller had put there.
    if (!strRedirectURL.isEmpty()) arg.redirect_url = strRedirectURL.toStdString();
    arg.has_error = hasError;
    if (!strErrorDescr.isEmpty()) {
        arg.error_description = strErrorDescr.toStdString();
        arg.has_error = true;
    }
    // The page outlives the run, so the caller's test is dropped first; stopping and blanking the
    // page can then no longer call it.
    redirectCallback = nullptr;
    page->triggerAction(QWebEnginePage::Stop);
    page->setHtml(QString());
    return 0;
}

bool JUPHttpDialog::testRedirectURL(const QUrl& address)
{
    // The caller's test is not asked again after a match, so strRedirectURL keeps the first
    // accepted address.
    if (redirectOccured || !redirectCallback) return false;
    if (redirectCallback(address.toString().toStdString())) {
        WYN_LOG(2) << "http_dlg matched redirect URL \"" << logged(address) << "\"";
        redirectOccured = true;
        strRedirectURL = address.toString();
        return true;
    }
    WYN_LOG(2) << "http_dlg non-matched redirect URL \"" << logged(address) << "\"";
    return false;
}

bool JUPHttpDialog::onNavigation(const QUrl& url, QWebEnginePage::NavigationType type)
{
    if (redirectOccured) return false;
    // The start address is let through untested here; onLoadingChanged tests it once it has
    // loaded.
    if (!started) {
        // Our own first load.
        started = true;
        WYN_LOG(2) << "http_dlg start downloading. URL: " << logged(url);
        return true;
    }
    if (type == QWebEnginePage::NavigationTypeRedirect)
        WYN_LOG(0) << "http_dlg server redirect. URL: " << logged(url);
    else
        WYN_LOG(0) << "http_dlg redirect: . URL: " << logged(url);
    // The awaited address closes the dialog before it is loaded.
    if (testRedirectURL(url)) {
        closeMatched();
        return false;
    }
    return true;
}

void JUPHttpDialog::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    if (redirectOccured) return;
    // Only failure and success change the display; a started or stopped load falls to the default
    // and leaves it as it is.
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadFailedStatus:
            WYN_LOG(0) << "http_dlg download fail with error: " << info.errorCode()
                       << ". URL: " << logged(info.url());
            showDownloadErrorMode(info.errorString());
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            WYN_LOG(2) << "http_dlg finish download with redirect: "
                       << (redirectOccured ? "yes" : "no") << ". URL: " << logged(info.url());
            if (testRedirectURL(info.url())) {
                closeMatched();
                return;
            }
            showDownloadedMode();
            break;
        default:
            break;
    }
}

void JUPHttpDialog::closeMatched()
{
    // Not from inside the page's own call into us.
    QTimer::singleShot(0, this, [this] {
        // The user may have closed the dialog before the timer fires, and then there is nothing
        // left to confirm.
        if (isVisible()) processOk();
    });
}

QLabel* JUPHttpDialog::messageLabel() const
{
    return status->message();
}

QLabel* JUPHttpDialog::detailsLabel() const
{
    return status->details();
}

void JUPHttpDialog::showDownloadingMode()
{
    status->showLoading(caption);
    webView->hide();
    placeWithSize(smallWindowSize);
}

void JUPHttpDialog::showDownloadedMode()
{
    status->hide();
    webView->show();
    const QSize content = page->contentsSize().toSize();
    // A page that reports no size yet gets the previous large size, 640 by 480 until some page has
    // reported one.
    if (content.width() > 0 && content.height() > 0) largeWindowSize = content;
    placeWithSize(largeWindowSize);
}

void JUPHttpDialog::showDownloadErrorMode(const QString& description)
{
    hasError = true;
    strErrorDescr = description;
    status->showFailure(errorCaption, description);
    webView->hide();
    placeWithSize(smallWindowSize);
}

void JUPHttpDialog::placeWithSize(const QSize& size)
{
    // Without a parent the rectangle is null and the current top-left corner is kept, so only the
    // size changes.
    setGeometry(alignRectByParentWithSize(parentWindowRect, size, geometry().topLeft()));
}

// Built with the dialog, in its bundle.
int run_http_dialog_window(JUPHttpDialog& dialog, QWidget* parent,
                           wyn::command::wyn_run_http_arg& arg)
{
    return dialog.runModal(parent, arg);
}
