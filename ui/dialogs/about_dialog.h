// The about window: the build number, a licence line and, when a maker's web page is set
// (option "about.web_page", empty by default), a button that opens it in the browser.
#pragma once

#include "ui/jq_window.h"

class QLabel;
class QPushButton;

class AboutDialog : public JQWindow {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // Shows the build number and offers the web page when one is set.
    void load();

    QLabel* buildNumber() const { return textBuildNo; }
    QPushButton* visitSiteButton() const { return buttonVisitSite; }

public slots:
    void onVisitSite();

private:
    QLabel* textBuildNo;
    QLabel* textLicense;
    QPushButton* buttonVisitSite;
};
