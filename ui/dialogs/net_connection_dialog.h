// The editor of one saved server connection: caption, protocol, host, port and login. The
// network plug-in opens it through the dialogs service. One instance is reused.
//
// Protocol entries: 0 FTP (port 21), 1 SFTP (22), 2 FTPS over implicit TLS (990). A record
// keeps its protocol and TLS flag unless the user picks another entry, so a secured
// connection never turns into a plain one by being edited.
#pragma once

#include "ui/dialog_base.h"
#include "wyn_defs.h"
#include "wyn_net_faces.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class NetConnectionDialog : public DialogBase {
    Q_OBJECT

public:
    enum protocol_entry { entry_ftp = 0, entry_sftp = 1, entry_ftps = 2 };
    enum login_row { login_anonymous = 0, login_password = 1 };

    explicit NetConnectionDialog(QWidget* parent = nullptr);

    // Shows a copy of `info` centred on `rect`; 0 confirmed, 1 cancelled.
    int runModal(QWidget* parent, const wyn::wyn_rect& rect,
                 const wyn::net::wyn_net_server_info& info);
    // The record as the controls hold it; the password field is emptied.
    wyn::net::wyn_net_server_info getServerInfo();

    QLineEdit* captionField() const { return editCaption; }
    QLineEdit* hostField() const { return editHost; }
    QSpinBox* portField() const { return editPort; }
    QLineEdit* userField() const { return editUser; }
    QLineEdit* passwordField() const { return editPassword; }
    QComboBox* protocolBox() const { return comboProtocol; }
    QRadioButton* loginButton(int row) const;
    QPushButton* okButton() const { return buttonOK; }
    QPushButton* cancelButton() const { return buttonCancel; }

    void dataToControls() override;

public slots:
    void onProtocolChanged(int entry);
    void onUseLoginPassChanged();

private:
    QLineEdit* editCaption;
    QLineEdit* editHost;
    QSpinBox* editPort;
    QLineEdit* editUser;
    QLineEdit* editPassword;
    QComboBox* comboProtocol;
    QButtonGroup* matrixLogin;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
    QRect rectParent;
    wyn::net::wyn_net_server_info server_info;
    // The entry the record opened with; while it is selected, the record's own protocol and
    // TLS flag stay.
    int opened_entry_ = entry_ftp;
};
