/*
 * Checks the highdpi wrappers: a dialog records its design size, minimum and maximum at scale 100,
 * and a rescale sets its window geometry from those recorded sizes while layout spacings, spacers,
 * margins and nested wrapped widgets scale from their current values. A counting label shows how
 * often the recursive walk reaches a wrapped widget. A hidden dialog and a same-scale rescale
 * change nothing, and the window's signal blocking survives a rescale. Further tests cover label
 * fonts and margins, a menu, layout margins, the main window and the deleter's single instance.
 */
#include "controller/u_HighDpi.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSpacerItem>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using highdpi::Rescaler;

// A label that counts how often it is rescaled.
class CountingLabel : public highdpi::WidgetWrapper<QLabel> {
public:
    using WidgetWrapper::WidgetWrapper;
    // Counts each visit and then forwards to the base, so the label is still scaled; the tests
    // compare the count before and after a rescale to prove a single visit.
    void rescale(const Rescaler& r) override {
        ++count;
        WidgetWrapper::rescale(r);
    }
    int count = 0;
};

// A small form: a box layout with a spacer, a grid, and a counting label three levels down.
class TestDialog : public highdpi::Dialog {
public:
    TestDialog() {
        auto* top = new QVBoxLayout(this);
        top->setSpacing(6);
        auto* row = new QHBoxLayout;
        top->addLayout(row);
        // A fixed 40x20 spacer: 60x30 at 150, then 80x40 when going from 150 to 200.
        row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        auto* outer = new QWidget(this);
        row->addWidget(outer);
        auto* middle = new QWidget(outer);
        auto* inner = new QWidget(middle);
        label = new CountingLabel(inner);
        grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(8);
        top->addLayout(grid);
        grid->addWidget(new QLabel("x", this), 0, 0);
        // The row's first item is the spacer added above, kept so its size hint and policy can be
        // read after a rescale.
        spacer = row->itemAt(0)->spacerItem();
        setContentsMargins(4, 4, 4, 4);
        resize(300, 100);
        setMinimumSize(200, 80);
        setMaximumSize(400, 16777215);
        // Recorded only after resize and the size limits, so the base values hold the design
        // geometry at scale 100: 300x100, 200x80 and 400 by QWIDGETSIZE_MAX.
        baseSize_ = size();
        baseMinimumSize_ = minimumSize();
        baseMaximumSize_ = maximumSize();
        topLayout = top;
    }

    CountingLabel* label;
    QGridLayout* grid;
    QVBoxLayout* topLayout;
    QSpacerItem* spacer;
};

// Falls back to 100 when the widget has no screen, so the comparison still has a defined value.
highdpi::Scale screenScale(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    return screen != nullptr ? highdpi::scaleOfDpi(screen->logicalDotsPerInchX()) : 100;
}

TEST(HighDpiDialogTest, ShowTakesTheScaleOfItsScreen) {
    TestDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.currentScale(), screenScale(dialog));
    dialog.hide();
}

TEST(HighDpiDialogTest, RescalesGeometryFromTheRecordedDesignSizes) {
    TestDialog dialog;
    dialog.show();
    // Back to design scale first, whatever the test screen's DPI.
    dialog.rescale(Rescaler(100, dialog.currentScale()));
    ASSERT_EQ(dialog.currentScale(), 100u);
    EXPECT_EQ(dialog.minimumSize(), QSize(200, 80));
    EXPECT_EQ(dialog.size(), QSize(300, 100));

    // Read back after the return to 100 rather than taken as 6, because that first rescale from
    // the screen's scale may have rounded it.
    const int spacing = dialog.topLayout->spacing();
    const int labelCount = dialog.label->count;
    dialog.rescale(Rescaler(150, 100));
    EXPECT_EQ(dialog.currentScale(), 150u);
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 120));
    // The unbounded height, QWIDGETSIZE_MAX, is left as it is, while the width 400 becomes 600.
    EXPECT_EQ(dialog.maximumSize(), QSize(600, 16777215));
    EXPECT_EQ(dialog.size(), QSize(450, 150));
    EXPECT_EQ(dialog.topLayout->spacing(), Rescaler(150, 100).convert(spacing));
    EXPECT_EQ(dialog.grid->horizontalSpacing(), 15);
    EXPECT_EQ(dialog.grid->verticalSpacing(), 12);
    EXPECT_EQ(dialog.spacer->sizeHint(), QSize(60, 30));
    EXPECT_EQ(dialog.spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // Margins of 4 become 6 at 150.
    EXPECT_EQ(dialog.contentsMargins(), QMargins(6, 6, 6, 6));
    // Nested three levels down, rescaled exactly once.
    EXPECT_EQ(dialog.label->count, labelCount + 1);
    EXPECT_EQ(dialog.label->currentScale(), 150u);

    // Same scale again: nothing happens.
    dialog.rescale(Rescaler(150, 150));
    EXPECT_EQ(dialog.label->count, labelCount + 1);
    EXPECT_EQ(dialog.size(), QSize(450, 150));

    // 150 -> 200: window sizes from the design sizes, contents by 200/150 from where they are.
    dialog.rescale(Rescaler(200, 150));
    EXPECT_EQ(dialog.minimumSize(), QSize(400, 160));
    EXPECT_EQ(dialog.size(), QSize(600, 200));
    EXPECT_EQ(dialog.grid->horizontalSpacing(), 20);
    EXPECT_EQ(dialog.spacer->sizeHint(), QSize(80, 40));

    // Back to 100: the recorded geometry returns.
    dialog.rescale(Rescaler(100, 200));
    // Going back to 100 gives the exact design values again; the grid spacing goes from 20 to 10
    // by 100/200.
    EXPECT_EQ(dialog.minimumSize(), QSize(200, 80));
    EXPECT_EQ(dialog.maximumSize(), QSize(400, 16777215));
    EXPECT_EQ(dialog.size(), QSize(300, 100));
    EXPECT_EQ(dialog.grid->horizontalSpacing(), 10);
    dialog.hide();
}

TEST(HighDpiDialogTest, HiddenDialogIsSkipped) {
    TestDialog dialog;
    dialog.rescale(Rescaler(150, 100));
    // The dialog was never shown, so the rescale is skipped: the scale stays 100, the label is not
    // visited and the spacing stays 10.
    EXPECT_EQ(dialog.currentScale(), 100u);
    EXPECT_EQ(dialog.label->count, 0);
    EXPECT_EQ(dialog.grid->horizontalSpacing(), 10);
}

TEST(HighDpiDialogTest, KeepsWindowSignalBlocking) {
    TestDialog dialog;
    dialog.show();
    ASSERT_NE(dialog.windowHandle(), nullptr);
    // Blocked before the rescale and unblocked before the second, so both results show that the
    // rescale leaves the state it found.
    dialog.windowHandle()->blockSignals(true);
    dialog.rescale(Rescaler(dialog.currentScale() + 50, dialog.currentScale()));
    EXPECT_TRUE(dialog.windowHandle()->signalsBlocked());
    dialog.windowHandle()->blockSignals(false);
    dialog.rescale(Rescaler(dialog.currentScale() + 50, dialog.currentScale()));
    EXPECT_FALSE(dialog.windowHandle()->signalsBlocked());
    dialog.hide();
}

TEST(HighDpiWrapperTest, LabelPixelFontFollowsPointFontStays) {
    highdpi::WidgetWrapper<QLabel> pixel("a");
    QFont font = pixel.font();
    font.setPixelSize(12);
    pixel.setFont(font);
    pixel.setMargin(4);
    pixel.rescale(Rescaler(125, 100));
    // A pixel-sized font of 12 becomes 15 at 125 (12 x 1.25), and the margin goes from 4 to 5.
    EXPECT_EQ(pixel.font().pixelSize(), 15);
    EXPECT_EQ(pixel.margin(), 5);
    EXPECT_EQ(pixel.currentScale(), 125u);

    highdpi::WidgetWrapper<QLabel> points("b");
    QFont pointFont = points.font();
    pointFont.setPointSize(10);
    points.setFont(pointFont);
    points.rescale(Rescaler(125, 100));
    // A font set in points keeps its 10 points, and Qt reports a pixel size of -1 for it.
    EXPECT_EQ(points.font().pointSize(), 10);
    EXPECT_EQ(points.font().pixelSize(), -1);
}

TEST(HighDpiWrapperTest, MinimalRescaleOfAMenu) {
    highdpi::WidgetWrapper<QMenu> menu;
    menu.setMinimumSize(20, 10);
    menu.resize(100, 50);
    // With the default rescaler the menu's geometry and scale stay as set; 150 then gives 30x15
    // and 150x75, and the unbounded maximum stays.
    menu.rescale(highdpi::DEFAULT_RESCALER);
    EXPECT_EQ(menu.minimumSize(), QSize(20, 10));
    EXPECT_EQ(menu.size(), QSize(100, 50));
    EXPECT_EQ(menu.maximumSize(), QSize(16777215, 16777215));
    EXPECT_EQ(menu.currentScale(), 100u);

    menu.rescale(Rescaler(150, 100));
    EXPECT_EQ(menu.minimumSize(), QSize(30, 15));
    EXPECT_EQ(menu.size(), QSize(150, 75));
    EXPECT_EQ(menu.maximumSize(), QSize(16777215, 16777215));
}

TEST(HighDpiWrapperTest, WidgetWrapperScalesItsLayoutMargins) {
    highdpi::WidgetWrapper<QWidget> widget;
    auto* layout = new QHBoxLayout(&widget);
    layout->setContentsMargins(8, 8, 8, 8);
    widget.rescale(Rescaler(125, 100));
    // Margins of 8 become 10 at 125.
    EXPECT_EQ(layout->contentsMargins(), QMargins(10, 10, 10, 10));
}

TEST(HighDpiWrapperTest, RescaleRecursiveReachesEveryRescalableOnce) {
    highdpi::WidgetWrapper<QWidget> root;
    // A plain widget that is not a wrapper stands between the root and the deep label, which is
    // still reached exactly once.
    auto* plain = new QWidget(&root);
    auto* deep = new CountingLabel(plain);
    auto* direct = new CountingLabel(&root);
    root.rescaleRecursive(Rescaler(150, 100));
    EXPECT_EQ(root.currentScale(), 150u);
    EXPECT_EQ(deep->count, 1);
    EXPECT_EQ(direct->count, 1);
}

TEST(HighDpiMainWindowTest, RescalesContentsOnlyOnAChange) {
    highdpi::MainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->setSpacing(8);
    window.setCentralWidget(central);
    // From 100 to 100 the spacing stays 8; the change to 150 gives 12.
    window.rescale(Rescaler(100, 100));
    EXPECT_EQ(layout->spacing(), 8);
    window.rescale(Rescaler(150, 100));
    EXPECT_EQ(window.currentScale(), 150u);
    EXPECT_EQ(layout->spacing(), 12);
}

TEST(HighDpiProxyDialogsDeleterTest, OneInstanceWithItsName) {
    // instance() hands back the same object each time, and its meta-object reports the namespaced
    // class name.
    EXPECT_EQ(&highdpi::ProxyDialogsDeleter::instance(), &highdpi::ProxyDialogsDeleter::instance());
    EXPECT_STREQ(highdpi::ProxyDialogsDeleter::instance().metaObject()->className(),
                 "highdpi::ProxyDialogsDeleter");
}

} // namespace
