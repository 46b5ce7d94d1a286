// The web-page dialog: shows one page and watches where it goes; the first address that the
// caller's test accepts closes it and is handed back. Pages run in an off-the-record profile
// (nothing kept on disk) that refuses every download.
#pragma once

#include <functional>
#include <string>

#include <QRect>
#include <QSize>
#include <QWebEnginePage>

#include "ui/dialog_base.h"
#include "wyn_dialogs_args.h"

class JUPLoadStatus;
class QLabel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

// Hands every main-frame navigation to the dialog before it happens.
class JUPHttpPage : public QWebEnginePage {
    Q_OBJECT

public:
    JUPHttpPage(QWebEngineProfile* profile, QObject* parent);
    // Answers whether the navigation may go on.
    std::function<bool(const QUrl& url, NavigationType type)> onNavigation;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

class JUPHttpDialog : public DialogBase {
    Q_OBJECT

public:
    explicit JUPHttpDialog(QWidget* parent = nullptr);
    ~JUPHttpDialog() override;

    // Loads `arg.url` and runs modally over `parent`. Always 0; the outcome is in the
    // record's outputs: `redirect_url` (only when an address passed the test), `has_error`
    // and `error_description`.
    int runModal(QWidget* parent, wyn::command::wyn_run_http_arg& arg);

    QLabel* messageLabel() const;
    QLabel* detailsLabel() const;
    QWebEngineView* view() const { return webView; }

private:
    void resetLastResults();
    bool testRedirectURL(const QUrl& address);
    bool onNavigation(const QUrl& url, QWebEnginePage::NavigationType type);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    // The address as the log may show it.
    std::string logged(const QUrl& url) const;
    void showDownloadingMode();
    void showDownloadedMode();
    void showDownloadErrorMode(const QString& description);
    void placeWithSize(const QSize& size);
    void closeMatched();

    QWebEngineProfile* profile;
    JUPHttpPage* page;
    QWebEngineView* webView;
    JUPLoadStatus* status;
    QSize smallWindowSize;
    QSize largeWindowSize{640, 480};
    QRect parentWindowRect;
    bool hasError = false;
    bool hideUrl = false;
    bool redirectOccured = false;
    bool started = false;
    QString strErrorDescr;
    QString strRedirectURL;
    QString caption;
    QString errorCaption;
    std::function<bool(const std::string&)> redirectCallback;
};
