// Stands in for the browser: installed as the desktop's handler of a URL scheme, it records
// every address the program asks to open.
#pragma once

#include <string>
#include <vector>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace jup_test {

class url_recorder : public QObject {
    Q_OBJECT

public:
    explicit url_recorder(const QString& scheme = QStringLiteral("https")) : scheme_(scheme)
    {
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~url_recorder() override { QDesktopServices::unsetUrlHandler(scheme_); }

    std::vector<std::string> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }

private:
    QString scheme_;
};

}  // namespace jup_test
