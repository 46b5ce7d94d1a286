// Paths and names that may be longer than the room for them (a deep local folder, a server's
// folder) are shortened in the middle, so that their beginning and their end, the file name,
// stay in view. Every window that shows such a text in a label goes through these.
#pragma once

#include <QLabel>
#include <QString>

class QFontMetrics;
class QWidget;

// The widest a line of text in a dialog may be: wide enough for a path, narrow enough that
// the dialog stays on the screen of `widget`.
int max_text_width(const QWidget& widget);
// `text` shortened in the middle to at most `width` pixels; as it is when it fits.
QString elide_middle(const QString& text, const QFontMetrics& metrics, int width);
// Each word (between blanks, on each line) wider than `width` shortened in the middle: a
// wrapped text whose path has no blank to wrap at keeps the rest of its words.
QString elide_long_words(const QString& text, const QFontMetrics& metrics, int width);

// A label of plain text that shows as much of its text as its width allows, shortened in the
// middle and fitted again at every resize; the whole text is its tool tip when it is cut.
// One line by default; with word wrap, only the words too wide for a line are shortened. It
// asks for room up to `max_text_width` and can be made as narrow as the window wants.
class JUPElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit JUPElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The text as shown in a content width of `width`.
    QString fitted(int width) const;
    void refit();
    int extraWidth() const;

    QString full_;
};
