/*
 * Fetches one web address into memory under a time limit and a size cap, then reports through the
 * finished signal. start clears the previous result and wires the reply; arriving data gathers in
 * body_, and fail records a reason in failure_ before aborting. Started transfers end in
 * on_finished, which settles the outcome and lets go of the reply. reply_ holds a single transfer,
 * so the next start belongs after finished.
 */
#include "core/desktop/wyn_web_fetch.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace wyn::macos {

wyn_web_fetch::wyn_web_fetch(QObject* parent) : QObject(parent) {}

bool wyn_web_fetch::is_https(const QUrl& url)
{
    return url.isValid() &&
           url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

void wyn_web_fetch::start(const QUrl& url, std::chrono::milliseconds timeout)
{
    body_.clear();
    failure_.clear();
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        failure_ = QStringLiteral("not a web address");
        // Deferred to the event loop so that finished never fires inside start, before the caller
        // is ready for it.
        QTimer::singleShot(0, this, &wyn_web_fetch::finished);
        return;
    }
    timeout_ = timeout;
    QNetworkRequest request(url);
    // Under this policy Qt follows a redirect once redirectAllowed is emitted, so the first
    // address may be http but a redirect target must be https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    reply_ = manager_.get(request);
    connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (is_https(target))
            emit reply_->redirectAllowed();
        else
            fail(QStringLiteral("redirect to a non-https address refused"));
    });
    connect(reply_, &QNetworkReply::readyRead, this, &wyn_web_fetch::on_ready_read);
    connect(reply_, &QNetworkReply::finished, this, &wyn_web_fetch::on_finished);
}

void wyn_web_fetch::fail(const QString& why)
{
    // The first reason wins, and it is stored before abort because abort may run on_finished,
    // which reads it and nulls reply_, before returning.
    if (failure_.isEmpty()) failure_ = why;
    if (reply_) reply_->abort();
}

void wyn_web_fetch::cancel()
{
    if (reply_) fail(QStringLiteral("cancelled"));
}

void wyn_web_fetch::on_ready_read()
{
    body_ += reply_->readAll();
    if (static_cast<std::size_t>(body_.size()) > c_max_body_size)
        fail(QStringLiteral("the answer is larger than %1 bytes").arg(c_max_body_size));
}

void wyn_web_fetch::on_finished()
{
    if (failure_.isEmpty()) {
        body_ += reply_->readAll();
        // The last bytes read above count towards the cap too; the transfer is over, so there is
        // nothing left to abort.
        if (static_cast<std::size_t>(body_.size()) > c_max_body_size)
            failure_ = QStringLiteral("the answer is larger than %1 bytes").arg(c_max_body_size);
    }
    // A status line from the server is an answer, whatever its code; anything else (no
    // connection, a refused certificate, a time-out, a broken transfer) is a failure.
    const bool answered = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const auto error = reply_->error();
    // The transfer time-out ends the reply as cancelled: say what it was.
    if (failure_.isEmpty() && !answered && error == QNetworkReply::OperationCanceledError)
        failure_ = QStringLiteral("time-out: no answer within %1 s")
                       .arg(static_cast<double>(timeout_.count()) / 1000.0);
    // Qt numbers connection and proxy errors below ContentAccessDenied and HTTP status errors from
    // there up. A 404 therefore keeps its body as an answer, while a connection dropped after the
    // status line is a failure.
    if (failure_.isEmpty() && (!answered || (error != QNetworkReply::NoError &&
                                             error < QNetworkReply::ContentAccessDenied)))
        failure_ = reply_->errorString();
    if (!failure_.isEmpty()) body_.clear();
    // This runs inside the reply's own signal, so deletion must wait. reply_ is nulled before
    // finished is emitted, so a handler may call start again.
    reply_->deleteLater();
    reply_ = nullptr;
    emit finished();
}

}  // namespace wyn::macos
