/*
 * Measures text in pixels and cuts it in the middle until it fits a given width. The label keeps
 * the whole text in `full_` and hands its base class the fitted version, so a label that grows can
 * show more again. Setting a text and resizing both end in `refit`, while the size hints tell the
 * layout how much room to reserve, the preferred width being capped by a maximum that depends on
 * the screen.
 */
#include "ui/jup_elided_text.h"

#include <algorithm>
#include <climits>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QStringList>

#include "ui/jup_plain_text.h"

namespace {

constexpr int c_widest_line = 720;
constexpr int c_narrowest_line = 200;
constexpr int c_screen_margin = 120;
// A label cut to nothing still shows a few characters around the ellipsis.
constexpr int c_least_characters = 6;

}  // namespace

int max_text_width(const QWidget& widget)
{
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    const int screen_width = screen ? screen->availableGeometry().width() : 1024;
    // The floor is applied last, so it wins on tiny screens: a screen width of 1920 gives 720, 800
    // gives 680, and 300 gives 200 although only 180 would be left.
    return std::max(c_narrowest_line, std::min(c_widest_line, screen_width - c_screen_margin));
}

QString elide_middle(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, Qt::ElideMiddle, std::max(width, 0));
}

QString elide_long_words(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Splitting and joining at single blanks keeps runs of blanks, since the empty words
        // between them fit and come back unchanged.
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words)
            word = elide_middle(word, metrics, width);
        line = words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

JUPElidedLabel::JUPElidedLabel(QWidget* parent) : QLabel(parent)
{
    // Names and server texts: never markup.
    setTextFormat(Qt::PlainText);
}

void JUPElidedLabel::setFullText(const QString& text)
{
    full_ = text;
    refit();
    // The hints depend on `full_`, which can change while the shown text stays the same, so the
    // layout is told here.
    updateGeometry();
}

QString JUPElidedLabel::fitted(int width) const
{
    return wordWrap() ? elide_long_words(full_, fontMetrics(), width)
                      : elide_middle(full_, fontMetrics(), width);
}

void JUPElidedLabel::refit()
{
    // Before its first layout the label has no width of its own yet: it fits the widest line
    // it asks for.
    const int width =
        testAttribute(Qt::WA_Resized) ? contentsRect().width() : max_text_width(*this);
    const QString shown = fitted(width);
    if (shown != text())
        QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : plain_tool_tip(full_));
}

void JUPElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

int JUPElidedLabel::extraWidth() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

QSize JUPElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int widest = max_text_width(*this);
    if (!wordWrap()) {
        // Measured on the whole text rather than the cut one, so that a shortened label still asks
        // for the room it lacks.
        const int width = std::min(metrics.horizontalAdvance(full_), widest);
        const QMargins margins = contentsMargins();
        return QSize(width + extraWidth(),
                     metrics.height() + margins.top() + margins.bottom() + 2 * margin());
    }
    const QSize hint = QLabel::sizeHint();
    const int width = std::min(hint.width(), widest + extraWidth());
    return QSize(width, heightForWidth(width));
}

QSize JUPElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int least = metrics.averageCharWidth() * c_least_characters + extraWidth();
    if (!wordWrap())
        return QSize(least, sizeHint().height());
    return QSize(least, metrics.height());
}

int JUPElidedLabel::heightForWidth(int width) const
{
    if (!wordWrap())
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int text_width = std::max(1, width - extraWidth());
    // Measures the text as it would be cut for this width, not as it is shown now; half of INT_MAX
    // leaves the height practically open without overflow in the rectangle's arithmetic.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, text_width, INT_MAX / 2),
                                                    Qt::TextWordWrap, fitted(text_width));
    return bounds.height() + margins.top() + margins.bottom() + 2 * margin();
}
