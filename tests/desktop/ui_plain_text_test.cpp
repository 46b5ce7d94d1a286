// Names in labels, alerts, menus and tabs are shown as they are, never as markup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "support/qt_test_app.h"
#include "ui/jup_plain_text.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

const QString c_name = QStringLiteral("<b>x</b>&y");

// A label is as wide as the literal text only when it does not read the markup.
bool shows_literally(const QLabel& label)
{
    return label.sizeHint().width() >= QFontMetrics(label.font()).horizontalAdvance(c_name);
}

TEST(plain_text, label_shows_a_marked_up_name_literally)
{
    QLabel label;
    set_plain_text(&label, c_name);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), c_name);
    EXPECT_TRUE(shows_literally(label));

    // The measure tells the two apart: Qt's default would draw a bold "x&y".
    QLabel guessing(c_name);
    EXPECT_FALSE(shows_literally(guessing));
}

TEST(plain_text, alert_shows_the_name_literally_and_answers_its_buttons)
{
    std::unique_ptr<QMessageBox> box(make_alert(nullptr, QStringLiteral("Delete"), c_name));
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), c_name);
    EXPECT_TRUE(shows_literally(*label));

    // 0 for the default button; 1 for the alternate one and for Escape.
    const auto press = [](const char* which) {
        QTimer::singleShot(0, [which] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(alert, nullptr);
            if (QString::fromLatin1(which) == QLatin1String("escape"))
                alert->reject();
            else
                (QString::fromLatin1(which) == QLatin1String("default")
                     ? alert->defaultButton()
                     : qobject_cast<QPushButton*>(alert->escapeButton()))
                    ->click();
        });
    };
    press("default");
    EXPECT_EQ(run_alert(nullptr, QStringLiteral("Delete"), c_name, QStringLiteral("Delete"),
                        QStringLiteral("Keep")),
              0);
    press("alternate");
    EXPECT_EQ(run_alert(nullptr, QStringLiteral("Delete"), c_name, QStringLiteral("Delete"),
                        QStringLiteral("Keep")),
              1);
    press("escape");
    EXPECT_EQ(run_alert(nullptr, QStringLiteral("Delete"), c_name, QStringLiteral("Delete"),
                        QStringLiteral("Keep")),
              1);
}

TEST(plain_text, mnemonic_marks_are_escaped_for_menus_and_tabs)
{
    EXPECT_EQ(escape_mnemonics(QStringLiteral("R&D & co")), QStringLiteral("R&&D && co"));
    EXPECT_EQ(escape_mnemonics(QString()), QString());
}

}  // namespace
