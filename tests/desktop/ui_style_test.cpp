// The application's style: standard icons read when first drawn, so that a window with a menu
// bar and a tool bar maps no image-format plug-in until one of their pictures is needed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

#include <memory>

#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/jup_style.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

QImage render(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(ui_style, standard_icons_are_read_when_first_drawn)
{
    auto* style = new JUPStyle(QApplication::style());
    QApplication::setStyle(style);
    auto window = std::make_unique<QMainWindow>();
    window->menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
    window->addToolBar(QStringLiteral("Tools"))->addAction(QStringLiteral("Go"));
    window->resize(640, 480);
    window->show();
    QApplication::processEvents();
    EXPECT_FALSE(jup_test::maps_file("imageformats/"));

    // Asked for without a widget, and for a widget that is gone before the icon is drawn.
    const QIcon plain = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon orphan =
        style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, window.get());
    window.reset();
    EXPECT_FALSE(jup_test::maps_file("imageformats/"));

    const QImage expected =
        render(style->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(render(plain), expected);
    EXPECT_EQ(render(orphan), expected);
    EXPECT_FALSE(plain.isNull());
    EXPECT_EQ(plain.availableSizes(),
              style->baseStyle()
                  ->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                  .availableSizes());
}

}  // namespace
