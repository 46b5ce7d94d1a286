// The field that edits a file name in place over its panel row.
#pragma once

#include <QLineEdit>

class JQInplaceEditor : public QLineEdit {
    Q_OBJECT

public:
    explicit JQInplaceEditor(QWidget* parent = nullptr);

    // Selects the first `length` characters (the name before its extension).
    void selectNamePart(int length);

signals:
    // Return, Enter, Tab, or the focus moving elsewhere within the window.
    void completed();
    // Escape.
    void cancelled();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The field grows and shrinks with the name; its place and height stay.
    void fitToText();
};
