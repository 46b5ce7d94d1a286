// The update dialog: tells that a newer build exists, shows its release notes and offers to
// open the download page in the browser or to ignore the build. The notes are fetched over
// https only and shown as plain rich text: no script runs and nothing else is loaded.
#pragma once

#include <memory>

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTextBrowser>

#include "ui/dialog_base.h"
#include "wyn_dialogs_args.h"

class JUPLoadStatus;
class QLabel;
class QPushButton;

namespace wyn::macos {
class wyn_web_fetch;
}

// Release notes as rich text with every resource refused: images, style sheets and anything
// else the page names are never fetched, from the network or from disk.
class JUPNotesBrowser : public QTextBrowser {
    Q_OBJECT

public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

class JUPCheckUpdateDialog : public DialogBase {
    Q_OBJECT

public:
    explicit JUPCheckUpdateDialog(QWidget* parent = nullptr);
    ~JUPCheckUpdateDialog() override;

    // Runs modally over `parent`; without an argument answers 1 at once. Every way out calls
    // `finalize` on the argument exactly once and lets it go.
    int runModal(QWidget* parent, std::shared_ptr<wyn::command::wyn_check_update_arg> arg);

    QPushButton* downloadButton() const { return buttonDownload; }
    QPushButton* ignoreButton() const { return buttonIgnore; }
    QLabel* messageLabel() const;
    QLabel* detailsLabel() const;
    QTextBrowser* notesView() const { return webView; }
    QSize smallSize() const { return smallWindowSize; }

public slots:
    void processDownload();
    void processIgnoreThisUpdate();

private:
    void showLoadingMode();
    void showPageMode();
    void showErrorMode(const QString& description);
    void onNotesFetched();
    void placeWithSize(const QSize& size);
    void finalize(wyn::command::update_action action);

    std::shared_ptr<wyn::command::wyn_check_update_arg> ptr_arg;
    JUPNotesBrowser* webView;
    JUPLoadStatus* status;
    QPushButton* buttonDownload;
    QPushButton* buttonIgnore;
    QSize smallWindowSize;
    QSize largeWindowSize;
    QRect parentWindowRect;
    QPointer<wyn::macos::wyn_web_fetch> fetch_;
};
