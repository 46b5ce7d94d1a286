/*
 * Connects two settings directly to their services, with no confirm step. load reads the current
 * values into the controls, and each click afterwards writes its one value back. A change of the
 * hidden-files setting is also announced through updateViews, while a change of the keyboard
 * scheme is only stored.
 */
#include "ui/dialogs/options_sheet.h"

#include <memory>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_notify.h"

namespace {

// These are both button ids and the row numbers schemeRow takes; scheme 2 comes first, so a row is
// not the scheme's number.
constexpr int c_row_scheme_2 = 0;
constexpr int c_row_scheme_1 = 1;

}  // namespace

OptionsSheet::OptionsSheet(QWidget* parent) : JQWindow(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Options"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    checkShowHidden = new QCheckBox(QStringLiteral("Show hidden files"));
    layout->addWidget(checkShowHidden);

    auto* group = new QGroupBox(QStringLiteral("Keyboard scheme"));
    auto* rows = new QVBoxLayout(group);
    radioKeyboardScheme = new QButtonGroup(this);
    auto* scheme2 = new QRadioButton(QStringLiteral("Scheme 2"));
    auto* scheme1 = new QRadioButton(QStringLiteral("Scheme 1"));
    radioKeyboardScheme->addButton(scheme2, c_row_scheme_2);
    radioKeyboardScheme->addButton(scheme1, c_row_scheme_1);
    rows->addWidget(scheme2);
    rows->addWidget(scheme1);
    layout->addWidget(group);
    layout->addStretch();
    setCentralWidget(content);

    // Both connections use click signals, which setChecked does not emit. load can therefore set
    // the controls without writing the values back or refreshing the panels.
    connect(checkShowHidden, &QCheckBox::clicked, this, &OptionsSheet::onShowHidden);
    connect(radioKeyboardScheme, &QButtonGroup::idClicked, this, &OptionsSheet::onKeyboardChanged);
}

QRadioButton* OptionsSheet::schemeRow(int row) const
{
    return qobject_cast<QRadioButton*>(radioKeyboardScheme->button(row));
}

void OptionsSheet::load()
{
    awakeFromNib();
    wyn::guarded([this] {
        wyn::wyn_service& services = *wyn::get_services();
        checkShowHidden->setChecked(services.preferences.get_show_hidden_files());
        // Any scheme other than keyboard_scheme_1 selects the scheme 2 row, so one button is
        // always checked.
        const int row = services.keyboard_manager.get_scheme() == wyn::keyboard_scheme_1
                            ? c_row_scheme_1
                            : c_row_scheme_2;
        radioKeyboardScheme->button(row)->setChecked(true);
    }, false);
}

void OptionsSheet::onShowHidden()
{
    wyn::guarded([this] {
        wyn::get_services()->preferences.set_show_hidden_files(checkShowHidden->isChecked());
    }, false);
    // Must follow the write above, since the panels list their folders again in answer and should
    // find the new setting.
    updateViews();
}

void OptionsSheet::onKeyboardChanged()
{
    wyn::guarded([this] {
        // By the time idClicked arrives the group has already moved its check, so checkedId gives
        // the newly chosen row.
        const bool first = radioKeyboardScheme->checkedId() == c_row_scheme_1;
        wyn::get_services()->keyboard_manager.set_scheme(first ? wyn::keyboard_scheme_1
                                                               : wyn::keyboard_scheme_2);
    }, false);
}

void OptionsSheet::updateViews()
{
    wyn::guarded([] {
        auto notice = std::make_shared<wyn::notify::wyn_notify_info>();
        notice->kind = wyn::notify::notify_refresh_all;
        notice->view_id = 0;
        wyn::get_services()->notify_changed(notice);
    }, false);
}
