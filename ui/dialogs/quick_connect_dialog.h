// Asks for a server address for the connect command, offering the addresses used last
// ("net.connected_servers", at most 20, most recent first, stored without passwords) and
// the saved connections, with a check box to save the address as a connection. One
// instance is reused.
#pragma once

#include <memory>

#include "ui/dialog_base.h"
#include "wyn_dialogs_args.h"

namespace wyn::net {
class wyn_net_shortcut_service;
}

class QCheckBox;
class QComboBox;
class QPushButton;

class QuickConnectDialog : public DialogBase {
    Q_OBJECT

public:
    explicit QuickConnectDialog(QWidget* parent = nullptr);

    // 0 with the address and the keep choice in `arg`, 1 when cancelled (`arg` untouched).
    int runModal(QWidget* parent, wyn::net::wyn_net_quick_connect_arg& arg);

    QComboBox* urlBox() const { return comboURLS; }
    QCheckBox* keepBox() const { return checkKeep; }
    QPushButton* okButton() const { return buttonOK; }
    QPushButton* cancelButton() const { return buttonCancel; }

public slots:
    // Keep is offered only for an address that the network plug-in has not saved yet.
    void onUpdateControls();

private:
    QComboBox* comboURLS;
    QCheckBox* checkKeep;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
    // The network plug-in's "inet.shortcut" service while a run lasts; empty without it.
    std::shared_ptr<wyn::net::wyn_net_shortcut_service> service_;
};
