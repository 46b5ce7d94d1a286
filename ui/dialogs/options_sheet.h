// The options window: hidden files and the keyboard scheme. Modeless; each control writes
// through to its service at once.
#pragma once

#include "ui/jq_window.h"

class QButtonGroup;
class QCheckBox;
class QRadioButton;

class OptionsSheet : public JQWindow {
    Q_OBJECT

public:
    explicit OptionsSheet(QWidget* parent = nullptr);

    // Fills the controls from the preferences and the keyboard manager.
    void load();

    QCheckBox* showHiddenBox() const { return checkShowHidden; }
    // Row 0 stands for keyboard scheme 2, row 1 for scheme 1.
    QRadioButton* schemeRow(int row) const;

public slots:
    void onShowHidden();
    void onKeyboardChanged();
    // Every panel lists its folder again, keeping its cursor.
    void updateViews();

private:
    QCheckBox* checkShowHidden;
    QButtonGroup* radioKeyboardScheme;
};
