#include "ui/jup_style.h"

#include <optional>

#include <QIconEngine>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

namespace {

// One standard icon of a style, asked of the style the first time it is drawn or measured.
class deferred_standard_icon final : public QIconEngine {
public:
    // Only watched, never changed: QPointer takes no pointer to const.
    deferred_standard_icon(const QStyle* style, QStyle::StandardPixmap which,
                           const QStyleOption* option, const QWidget* widget)
        : style_(const_cast<QStyle*>(style)), which_(which), widget_(const_cast<QWidget*>(widget))
    {
        if (option) {
            option_ = *option;
            option_->styleObject = nullptr;
            style_object_ = option->styleObject;
        }
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The size is in device pixels already: no second scaling.
        return icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString iconName() override { return icon().name(); }
    QString key() const override { return QStringLiteral("jup_deferred_standard_icon"); }
    QIconEngine* clone() const override { return new deferred_standard_icon(*this); }

private:
    const QIcon& icon()
    {
        if (!read_) {
            read_ = true;
            // A style, widget or object gone in the meantime: the style's choice without it.
            std::optional<QStyleOption> option = option_;
            if (option) option->styleObject = style_object_;
            if (style_) icon_ = style_->standardIcon(which_, option ? &*option : nullptr, widget_);
        }
        return icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    std::optional<QStyleOption> option_;
    QPointer<QObject> style_object_;
    QPointer<QWidget> widget_;
    bool read_ = false;
    QIcon icon_;
};

}  // namespace

JUPStyle::JUPStyle(QStyle* base) : QProxyStyle(base) {}

QIcon JUPStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                             const QWidget* widget) const
{
    // An option of a kind of its own is a subclass, which is not copied whole.
    if (option && option->type != QStyleOption::SO_Default)
        return QProxyStyle::standardIcon(icon, option, widget);
    return QIcon(new deferred_standard_icon(baseStyle(), icon, option, widget));
}
