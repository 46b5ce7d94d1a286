/*
 * Shows a small window with the program name, the build number and an optional link button. The
 * constructor builds the widgets with an empty build label; load then translates the window and
 * fills in what the services supply. The page address is read from the options at each use, so
 * load and the click handler both see the current setting.
 */
#include "ui/dialogs/about_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "wyn_faces.h"
#include "wyn_log.h"

namespace {

const char* const c_web_page_option = "about.web_page";

std::string web_page()
{
    return wyn::get_services()->options.get_string(c_web_page_option, "");
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : JQWindow(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("About"));
    // Escape closes it, as it closes every window with a way to close it.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* name = new QLabel(QStringLiteral("jUP"));
    QFont font = name->font();
    font.setBold(true);
    // Scales from the label's own font, so a 12 point default gives an 18 point name.
    font.setPointSizeF(font.pointSizeF() * 1.5);
    name->setFont(font);
    layout->addWidget(name);
    auto* build_row = new QHBoxLayout;
    build_row->addWidget(new QLabel(QStringLiteral("Build:")));
    textBuildNo = new QLabel;
    // Plain text keeps Qt from taking a build string for rich text and interpreting its markup.
    textBuildNo->setTextFormat(Qt::PlainText);
    textBuildNo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    build_row->addWidget(textBuildNo, 1);
    layout->addLayout(build_row);
    textLicense = new QLabel(QStringLiteral("Two-panel file manager"));
    textLicense->setWordWrap(true);
    layout->addWidget(textLicense);
    buttonVisitSite = new QPushButton(QStringLiteral("Visit Site"));
    layout->addWidget(buttonVisitSite, 0, Qt::AlignLeft);
    layout->addStretch();
    setCentralWidget(content);
    connect(buttonVisitSite, &QPushButton::clicked, this, &AboutDialog::onVisitSite);
}

void AboutDialog::load()
{
    awakeFromNib();
    wyn::guarded([&] {
        textBuildNo->setText(QString::fromStdString(wyn::get_services()->localize.get_build_no()));
        buttonVisitSite->setVisible(!web_page().empty());
    }, false);
}

void AboutDialog::onVisitSite()
{
    wyn::guarded([] {
        const std::string page = web_page();
        // The option may have been emptied since load, so the click checks it again and then does
        // nothing.
        if (!page.empty()) QDesktopServices::openUrl(QUrl(QString::fromStdString(page)));
    }, false);
}
