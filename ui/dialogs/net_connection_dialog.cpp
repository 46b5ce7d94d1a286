/*
 * Edits a copy of a server record. runModal stores the copy in server_info and fills the controls
 * from it; after a confirmed run, getServerInfo writes the controls back over that copy, so what
 * has no control here passes through unchanged. The protocol and TLS flag are rewritten only when
 * the selected entry differs from opened_entry_. The protocol box and the login buttons have
 * handlers that adjust the port and the login fields while the dialog is open.
 */
#include "ui/dialogs/net_connection_dialog.h"

#include <tuple>

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/jup_rect.h"

namespace {

using wyn::net::wyn_net_protocol;

constexpr int c_field_width = 260;
constexpr int c_max_port = 65535;

// Plain FTP with enable_ssl set is shown as FTPS, and a protocol without an entry of its own is
// shown as FTP. Several records can thus share one entry, which is why getServerInfo does not
// derive the protocol from an unchanged entry.
int entry_of(const wyn::net::wyn_net_server_info& info)
{
    if (info.protocol == wyn::net::protocol_sftp) return NetConnectionDialog::entry_sftp;
    if (info.protocol == wyn::net::protocol_ftps ||
        (info.protocol == wyn::net::protocol_ftp && info.enable_ssl))
        return NetConnectionDialog::entry_ftps;
    return NetConnectionDialog::entry_ftp;
}

wyn_net_protocol protocol_of(int entry)
{
    switch (entry) {
        case NetConnectionDialog::entry_sftp:
            return wyn::net::protocol_sftp;
        case NetConnectionDialog::entry_ftps:
            return wyn::net::protocol_ftps;
        default:
            return wyn::net::protocol_ftp;
    }
}

}  // namespace

NetConnectionDialog::NetConnectionDialog(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Connection"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    editCaption = new QLineEdit;
    editCaption->setMinimumWidth(c_field_width);
    comboProtocol = new QComboBox;
    // Names of protocols are not translated.
    comboProtocol->addItems(
        {QStringLiteral("FTP"), QStringLiteral("SFTP"), QStringLiteral("FTPS")});
    editHost = new QLineEdit;
    editPort = new QSpinBox;
    // The spin box clamps to this range, so the port always fits the 16-bit field that
    // getServerInfo casts it to.
    editPort->setRange(1, c_max_port);
    auto* anonymous = new QRadioButton(QStringLiteral("Anonymous"));
    auto* with_password = new QRadioButton(QStringLiteral("User and password"));
    matrixLogin = new QButtonGroup(this);
    matrixLogin->addButton(anonymous, login_anonymous);
    matrixLogin->addButton(with_password, login_password);
    editUser = new QLineEdit;
    editPassword = new QLineEdit;
    editPassword->setEchoMode(QLineEdit::Password);
    editPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                      Qt::ImhNoPredictiveText);
    editPassword->setContextMenuPolicy(Qt::NoContextMenu);

    form->addRow(new QLabel(QStringLiteral("Caption:")), editCaption);
    form->addRow(new QLabel(QStringLiteral("Protocol:")), comboProtocol);
    form->addRow(new QLabel(QStringLiteral("Host:")), editHost);
    form->addRow(new QLabel(QStringLiteral("Port:")), editPort);
    form->addRow(new QLabel(QStringLiteral("Login:")), anonymous);
    form->addRow(QString(), with_password);
    form->addRow(new QLabel(QStringLiteral("User:")), editUser);
    form->addRow(new QLabel(QStringLiteral("Password:")), editPassword);
    layout->addLayout(form);
    std::tie(buttonOK, buttonCancel) = addOkCancelButtons(layout);

    // The activated signal comes only from a choice by the user. With a signal that also fires on
    // setCurrentIndex, runModal would replace the record's own port with the default one.
    connect(comboProtocol, &QComboBox::activated, this, &NetConnectionDialog::onProtocolChanged);
    connect(matrixLogin, &QButtonGroup::idToggled, this,
            &NetConnectionDialog::onUseLoginPassChanged);
    adjustSize();
}

// Gives null for a row that is not one of the login_row values.
QRadioButton* NetConnectionDialog::loginButton(int row) const
{
    return qobject_cast<QRadioButton*>(matrixLogin->button(row));
}

int NetConnectionDialog::runModal(QWidget* parent, const wyn::wyn_rect& rect,
                                  const wyn::net::wyn_net_server_info& info)
{
    server_info = info;
    editCaption->setText(QString::fromStdString(info.caption));
    editHost->setText(QString::fromStdString(info.host));
    editPort->setValue(info.port);
    editUser->setText(QString::fromStdString(info.get_user()));
    editPassword->setText(QString::fromStdString(info.get_password()));
    matrixLogin->button(info.enable_password ? login_password : login_anonymous)->setChecked(true);
    // Remembered before the user can change the box, as the reference that getServerInfo compares
    // with.
    opened_entry_ = entry_of(info);
    comboProtocol->setCurrentIndex(opened_entry_);
    onUseLoginPassChanged();
    // Kept for dataToControls, which centres the window on it, so it must be set before the base
    // class runs the dialog.
    rectParent = convertWynRectToQRect(rect);
    return DialogBase::runModal(parent);
}

void NetConnectionDialog::dataToControls()
{
    centerWindowInRect(rectParent);
    editCaption->setFocus();
}

// Puts in the default port of the chosen protocol over whatever was typed. Picking the current
// entry again does so too: with FTP selected, 2121 becomes 21.
void NetConnectionDialog::onProtocolChanged(int entry)
{
    switch (entry) {
        case entry_ftp:
            editPort->setValue(21);
            break;
        case entry_sftp:
            editPort->setValue(22);
            break;
        case entry_ftps:
            editPort->setValue(990);
            break;
        default:
            break;
    }
}

// Switching to anonymous only disables the two fields. Their text stays, so it returns when the
// user switches back, and getServerInfo stores it even with enable_password false.
void NetConnectionDialog::onUseLoginPassChanged()
{
    const bool login = matrixLogin->checkedId() == login_password;
    editUser->setEnabled(login);
    editPassword->setEnabled(login);
}

// Call it once per confirmed run: it empties the password field, so a second call would return a
// record with an empty password.
wyn::net::wyn_net_server_info NetConnectionDialog::getServerInfo()
{
    server_info.caption = editCaption->text().toStdString();
    server_info.host = editHost->text().toStdString();
    server_info.port = static_cast<std::uint16_t>(editPort->value());
    server_info.enable_password = matrixLogin->checkedId() == login_password;
    server_info.user = editUser->text().toStdString();
    server_info.password = editPassword->text().toStdString();
    // The dialog keeps no password once it has handed it over.
    editPassword->clear();
    const int entry = comboProtocol->currentIndex();
    // An FTP record with enable_ssl opens as FTPS; left there, it keeps protocol_ftp and its flag.
    // Changed to SFTP, it gets protocol_sftp and the flag is cleared; changed from SFTP to FTPS, a
    // record gets protocol_ftps and the flag is set.
    if (entry != opened_entry_) {
        server_info.protocol = protocol_of(entry);
        server_info.enable_ssl = server_info.protocol == wyn::net::protocol_ftps ||
                                 server_info.protocol == wyn::net::protocol_https;
    }
    return server_info;
}
