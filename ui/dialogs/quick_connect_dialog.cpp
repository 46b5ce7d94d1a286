/*
 * Collects a server address and hands it back with the choice to keep it. A run fills the box with
 * the stored history, then the saved network places, and waits for OK. Each edit of the text
 * decides anew whether keeping can be offered, by asking the network service held for the length
 * of the run. Only a confirmed run writes to the argument and the history.
 */
#include "ui/dialogs/quick_connect_dialog.h"

#include <algorithm>
#include <list>
#include <string>
#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/settings/wyn_options.h"
#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_net_shortcut_service.h"
#include "wyn_path_api.h"

namespace {

constexpr const char* c_history_key = "net.connected_servers";
constexpr unsigned long c_max_history = 20;
constexpr int c_min_width = 360;

}  // namespace

QuickConnectDialog::QuickConnectDialog(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Quick Connect"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Server address:"));
    comboURLS = new QComboBox;
    comboURLS->setEditable(true);
    // Enter must not add the typed text to the box's list, which is rebuilt from the options on
    // each run.
    comboURLS->setInsertPolicy(QComboBox::NoInsert);
    comboURLS->setMinimumWidth(c_min_width);
    label->setBuddy(comboURLS);
    checkKeep = new QCheckBox(QStringLiteral("Keep in the connection list"));
    layout->addWidget(label);
    layout->addWidget(comboURLS);
    layout->addWidget(checkKeep);
    std::tie(buttonOK, buttonCancel) = addOkCancelButtons(layout);
    connect(comboURLS, &QComboBox::editTextChanged, this, &QuickConnectDialog::onUpdateControls);
    adjustSize();
}

int QuickConnectDialog::runModal(QWidget* parent, wyn::net::wyn_net_quick_connect_arg& arg)
{
    wyn::wyn_service& services = *wyn::get_services();
    std::list<std::string> addresses;
    services.options.get_values(c_history_key, addresses);
    wyn::wyn_shortcut_list shortcuts;
    services.shortcut_man.get_shortcuts(shortcuts);
    for (const auto& shortcut : shortcuts) {
        if (shortcut->get_provider().get_type() != wyn::provider_network) continue;
        const std::string path = shortcut->get_path();
        // Compared as exact text: an address already in the history keeps its place there, while a
        // spelling that differs by one slash gets an entry of its own.
        if (std::find(addresses.begin(), addresses.end(), path) == addresses.end())
            addresses.push_back(path);
    }
    comboURLS->clear();
    for (const auto& address : addresses) comboURLS->addItem(QString::fromStdString(address));
    if (comboURLS->count() > 0) comboURLS->setCurrentIndex(0);
    checkKeep->setChecked(false);
    // Looked up once a run: the plug-in is loaded at start-up or never.
    service_ = wyn::net::get_net_shortcut_service();
    // Filling the box above may already have signalled text changes, but service_ was still empty
    // then, so the check is needed again here.
    onUpdateControls();
    comboURLS->setFocus();
    const int result = DialogBase::runModal(parent);
    service_.reset();
    if (result != 0) return 1;

    arg.url = comboURLS->currentText().toStdString();
    arg.keep = checkKeep->isEnabled() && checkKeep->isChecked();
    // The history is stored in the options file: never with a password.
    wyn::update_values_list(c_history_key, wyn::path_api::strip_url_password(arg.url),
                            c_max_history);
    return 0;
}

void QuickConnectDialog::onUpdateControls()
{
    bool offered = false;
    wyn::guarded([&] {
        // offered starts as false, so without the service, or when the query fails, the box is
        // disabled and loses its tick.
        offered = service_ && !service_->is_shortuct_exists(comboURLS->currentText().toStdString());
    });
    checkKeep->setEnabled(offered);
    if (!checkKeep->isEnabled()) checkKeep->setChecked(false);
}
