// One GET of a web address under the program's rules: certificates always checked, redirects
// followed only to https addresses, a stalled transfer given up after the time-out, and a body
// above the size limit refused. Used by the downloader (waiting for it) and by windows that
// show a fetched page (not waiting).
#pragma once

#include <chrono>
#include <cstddef>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkReply;

namespace wyn::macos {

class wyn_web_fetch : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t c_max_body_size = 1024 * 1024;
    static constexpr std::chrono::milliseconds c_default_timeout{60000};

    explicit wyn_web_fetch(QObject* parent = nullptr);

    // Starts the request on this object's thread; `finished` follows once, from its event loop.
    void start(const QUrl& url, std::chrono::milliseconds timeout = c_default_timeout);

    // After `finished`: the body, and why the fetch failed (empty when it did not). An answer
    // with any status code (a 404 page too) is a body, not a failure.
    const QByteArray& body() const { return body_; }
    const QString& failure() const { return failure_; }

    static bool is_https(const QUrl& url);

    // Gives the request up now; `finished` follows with the failure "cancelled".
    void cancel();

signals:
    void finished();

private:
    void on_ready_read();
    void on_finished();
    void fail(const QString& why);

    QNetworkAccessManager manager_;
    QNetworkReply* reply_ = nullptr;
    QByteArray body_;
    QString failure_;
    std::chrono::milliseconds timeout_{0};
};

}  // namespace wyn::macos
