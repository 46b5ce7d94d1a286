// What the update and web-page dialogs show instead of their page while it loads or after it
// failed: a busy bar, a message and the failure's details. And where such a dialog sits over
// its parent window.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

class JUPLoadStatus : public QWidget {
    Q_OBJECT

public:
    explicit JUPLoadStatus(QWidget* parent = nullptr);

    // The bar moves, the message shows, no details.
    void showLoading(const QString& message);
    // The bar stands still; the message and the details show.
    void showFailure(const QString& message, const QString& details);

    QLabel* message() const { return textMessage; }
    QLabel* details() const { return textDetails; }

private:
    QProgressBar* progressCtrl;
    QLabel* textMessage;
    QLabel* textDetails;
};

// A frame of `size` centred horizontally over `parent`, its top 60 pixels below the parent's
// top; at `fallback` when there is no parent.
QRect alignRectByParentWithSize(const QRect& parent, const QSize& size, const QPoint& fallback);
