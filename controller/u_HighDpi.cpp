/*
 * Rescales widgets when a window's screen changes scale: sizes, spacings, margins, icon sizes and
 * pixel-sized fonts. Dialog and MainWindow take the scale from the screen's logical DPI when
 * shown, and MainWindow also when its window moves to another screen. Each builds a Rescaler from
 * the new scale and its stored currentScale_, and rescaleWindow then walks every descendant layout
 * and every descendant widget that is Rescalable. The detail::rescale specialisations convert a
 * widget's minimum, maximum and current size plus the metrics its type owns. While a window is
 * being rescaled, WindowSignalsBlocker keeps its window handle's signals blocked.
 */
#include "controller/u_HighDpi.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QWindow>
#include <cstring>

namespace highdpi {

namespace {

// Blocks the signals of a window handle for its lifetime and restores the previous blocking on
// every way out, exceptions included.
class WindowSignalsBlocker {
public:
    // A widget without a window handle gets no blocking, and the destructor then does nothing;
    // blockSignals returns the earlier state, which is kept for restoring.
    explicit WindowSignalsBlocker(QWidget& widget) : window_(widget.windowHandle()) {
        if (window_ != nullptr) {
            wasBlocked_ = window_->blockSignals(true);
        }
    }
    // Restores the earlier state rather than unblocking, so a blocker nested inside another leaves
    // the outer blocking in place.
    ~WindowSignalsBlocker() {
        if (window_ != nullptr) {
            window_->blockSignals(wasBlocked_);
        }
    }
    WindowSignalsBlocker(const WindowSignalsBlocker&) = delete;
    WindowSignalsBlocker& operator=(const WindowSignalsBlocker&) = delete;

private:
    QWindow* window_;
    bool wasBlocked_ = false;
};

// A null screen falls back to 100.
Scale scaleOfScreen(const QScreen* screen) {
    return screen != nullptr ? scaleOfDpi(screen->logicalDotsPerInchX()) : 100;
}

// Grid and form layouts convert their horizontal and vertical spacing separately, box layouts
// their single spacing, and any other kind keeps its spacing; spacers get a converted size hint.
void rescaleLayout(QLayout& layout, const Rescaler& r) {
    if (auto* grid = qobject_cast<QGridLayout*>(&layout)) {
        grid->setHorizontalSpacing(r.convert(grid->horizontalSpacing()));
        grid->setVerticalSpacing(r.convert(grid->verticalSpacing()));
    } else if (auto* form = qobject_cast<QFormLayout*>(&layout)) {
        form->setHorizontalSpacing(r.convert(form->horizontalSpacing()));
        form->setVerticalSpacing(r.convert(form->verticalSpacing()));
    } else if (qobject_cast<QVBoxLayout*>(&layout) != nullptr ||
               qobject_cast<QHBoxLayout*>(&layout) != nullptr) {
        layout.setSpacing(r.convert(layout.spacing()));
    }
    // The main window's own layout manages its docks and bars; its items are left alone.
    if (std::strcmp(layout.metaObject()->className(), "QMainWindowLayout") == 0) {
        return;
    }
    // Only this layout's own items are visited; nested layouts are reached because rescaleWindow
    // visits each layout in the window.
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        // itemAt may return null, and spacerItem is null for items that are not spacers.
        if (QSpacerItem* spacer = item != nullptr ? item->spacerItem() : nullptr) {
            const QSize size = r.convert(spacer->sizeHint());
            const QSizePolicy policy = spacer->sizePolicy();
            // changeSize takes the policies too, so the spacer's current ones are passed back to
            // keep them.
            spacer->changeSize(size.width(), size.height(), policy.horizontalPolicy(),
                               policy.verticalPolicy());
        }
    }
}

void rescaleLayoutMargins(QWidget& widget, const Rescaler& r) {
    if (QLayout* layout = widget.layout()) {
        layout->setContentsMargins(r.convert(layout->contentsMargins()));
    }
}

void rescaleIconSize(QAbstractItemView& view, const Rescaler& r) {
    const QSize icon = view.iconSize();
    // An icon size with a negative side is left untouched.
    if (icon.width() >= 0 && icon.height() >= 0) {
        view.setIconSize(r.convert(icon));
    }
}

} // namespace

// findChildren searches recursively, so every descendant layout and widget is reached; widgets
// that are not Rescalable keep their sizes.
void rescaleWindow(QWidget& window, const Rescaler& r) {
    for (QLayout* layout : window.findChildren<QLayout*>()) {
        rescaleLayout(*layout, r);
    }
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (auto* rescalable = dynamic_cast<Rescalable*>(child)) {
            rescalable->rescale(r);
        }
    }
    window.setContentsMargins(r.convert(window.contentsMargins()));
}

// The bounds are set before resizing, so the new size is clamped to the converted bounds, not the
// old ones.
void minimalRescaleImpl(QWidget& widget, const Rescaler& r) {
    widget.setMinimumSize(r.convert(widget.minimumSize()));
    widget.setMaximumSize(r.convert(widget.maximumSize()));
    widget.resize(r.convert(widget.size()));
}

namespace detail {

template <>
void rescale<QFrame>(QFrame& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
    rescaleLayoutMargins(widget, r);
}

template <>
void rescale<QGroupBox>(QGroupBox& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
    rescaleLayoutMargins(widget, r);
}

template <>
void rescale<QWidget>(QWidget& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
    rescaleLayoutMargins(widget, r);
}

template <>
void rescale<QLabel>(QLabel& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
    QFont font = widget.font();
    // A font sized in points reports -1 and follows the screen by itself.
    const int pixelSize = r.convert(font.pixelSize());
    if (pixelSize > 0) {
        font.setPixelSize(pixelSize);
        widget.setFont(font);
    }
    widget.setMargin(r.convert(widget.margin()));
}

template <>
void rescale<QLineEdit>(QLineEdit& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
    widget.setTextMargins(r.convert(widget.textMargins()));
}

template <>
void rescale<QSplitter>(QSplitter& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
    widget.setHandleWidth(r.convert(widget.handleWidth()));
}

template <>
void rescale<QTableView>(QTableView& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
    // The headers are widgets of their own, and the view's rescale does not reach their sizes.
    if (QHeaderView* header = widget.horizontalHeader()) {
        minimalRescaleImpl(*header, r);
    }
    if (QHeaderView* header = widget.verticalHeader()) {
        minimalRescaleImpl(*header, r);
    }
    rescaleIconSize(widget, r);
}

template <>
void rescale<QTreeView>(QTreeView& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
    rescaleIconSize(widget, r);
}

template <>
void rescale<QToolBar>(QToolBar& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
    const QSize icon = widget.iconSize();
    if (icon.width() >= 0 && icon.height() >= 0) {
        widget.setIconSize(r.convert(icon));
    }
    if (QLayout* layout = widget.layout()) {
        layout->setSpacing(r.convert(layout->spacing()));
    }
}

} // namespace detail

Dialog::Dialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setAttribute(Qt::WA_NativeWindow);
}

// The base handler runs first; rescale does nothing while the dialog is hidden.
void Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const Scale s = scaleOfScreen(screen());
    rescale(Rescaler(s, currentScale_));
}

// currentScale_ is stored first, so the next Rescaler is measured from this scale. The base sizes
// are converted with the static rescaler g, while rescaleWindow converts the widgets' current
// values with r.
void Dialog::rescale(const Rescaler& r) {
    if (!r.needRescale() || isHidden()) {
        return;
    }
    WindowSignalsBlocker blocker(*this);
    currentScale_ = r.scale();
    const Rescaler g = r.getStaticRescaler();
    setMinimumSize(g.convert(baseMinimumSize_));
    setMaximumSize(g.convert(baseMaximumSize_));
    rescaleWindow(*this, r);
    adjustSize();
    // Bit 1 takes the width from baseSize_ and bit 2 the height; an unset bit keeps what
    // adjustSize gave. For example, flags 2 keeps the adjusted width and uses the converted base
    // height.
    const unsigned flags = rescaleFlags();
    const int width = (flags & 1U) != 0 ? g.convert(baseSize_.width()) : this->width();
    const int height = (flags & 2U) != 0 ? g.convert(baseSize_.height()) : this->height();
    resize(width, height);
}

MainWindow::MainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
    setAttribute(Qt::WA_NativeWindow);
    winId(); // the window handle must exist to follow its screen
    if (QWindow* window = windowHandle()) {
        // After the rescale, every listener on the shared deleter is told to delete all.
        connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
            rescaleToScreen(screen);
            emit ProxyDialogsDeleter::instance().deleteAll();
        });
    }
}

void MainWindow::rescaleToScreen(const QScreen* screen) {
    const Scale s = scaleOfScreen(screen);
    rescale(Rescaler(s, currentScale_));
}

// Unlike Dialog, rescales before the base handler runs.
void MainWindow::showEvent(QShowEvent* event) {
    rescaleToScreen(screen());
    QWidget::showEvent(event);
}

// Unlike Dialog, this also rescales a hidden window.
void MainWindow::rescale(const Rescaler& r) {
    if (!r.needRescale()) {
        return;
    }
    WindowSignalsBlocker blocker(*this);
    currentScale_ = r.scale();
    rescaleWindow(*this, r);
}

// A function-local static: created on the first call and shared by every caller afterwards.
ProxyDialogsDeleter& ProxyDialogsDeleter::instance() {
    static ProxyDialogsDeleter deleter;
    return deleter;
}

} // namespace highdpi
