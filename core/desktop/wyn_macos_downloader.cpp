#include "core/desktop/wyn_macos_downloader.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "wyn_log.h"

namespace wyn::macos {

bool wyn_macos_downloader::init()
{
    return true;
}

void wyn_macos_downloader::download(const std::string& url, std::string& text,
                                    wyn_error_handler& handler)
{
    QString failure;
    if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
        failure = QStringLiteral("no application object");
    } else {
        // Made on this thread, so its replies are delivered to the loop below.
        wyn_web_fetch fetch;
        QEventLoop loop;
        QObject::connect(&fetch, &wyn_web_fetch::finished, &loop, &QEventLoop::quit);
        // A quitting program does not wait for a server: the request is given up at once
        // (queued to this thread, whose loop below runs it).
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &fetch,
                         &wyn_web_fetch::cancel);
        fetch.start(QUrl(QString::fromStdString(url), QUrl::StrictMode), timeout_);
        loop.exec();
        failure = fetch.failure();
        if (failure.isEmpty() && !fetch.body().isEmpty())
            text.assign(fetch.body().constData(), static_cast<std::size_t>(fetch.body().size()));
    }
    if (failure.isEmpty()) return;
    WYN_LOG(1) << "downloader: " << url << ": " << failure.toStdString();
    handler.process_error(
        wyn_file_exception(status_error_cant_download, place_download, url, "download file", 0),
        action_abort);
}

}  // namespace wyn::macos
