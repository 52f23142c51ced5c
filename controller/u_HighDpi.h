#pragma once
// Widgets that keep their geometry right on screens whose logical DPI differs from the 96 DPI
// the forms are designed at: a dialog and a main window that rescale themselves and their
// contents, and a wrapper that makes any widget class rescalable.

#include "controller/u_Rescaler.h"

#include <QDialog>
#include <QMainWindow>
#include <QObject>
#include <utility>

class QLabel;
class QLineEdit;
class QSplitter;
class QTableView;
class QToolBar;
class QTreeView;
class QFrame;
class QGroupBox;

namespace highdpi {

// Spacings and spacers of every layout below the window, every rescalable widget below it
// (each once, whatever its depth) and the window's own contents margins, all by r.
void rescaleWindow(QWidget& window, const Rescaler& r);

// Minimum size, maximum size and size, each by r.
void minimalRescaleImpl(QWidget& widget, const Rescaler& r);

namespace detail {

// What a wrapper of a widget type does on rescale; minimal unless specialised.
template <typename T>
void rescale(T& widget, const Rescaler& r) {
    minimalRescaleImpl(widget, r);
}

template <>
void rescale<QFrame>(QFrame& widget, const Rescaler& r);
template <>
void rescale<QGroupBox>(QGroupBox& widget, const Rescaler& r);
template <>
void rescale<QWidget>(QWidget& widget, const Rescaler& r);
template <>
void rescale<QLabel>(QLabel& widget, const Rescaler& r);
template <>
void rescale<QLineEdit>(QLineEdit& widget, const Rescaler& r);
template <>
void rescale<QSplitter>(QSplitter& widget, const Rescaler& r);
template <>
void rescale<QTableView>(QTableView& widget, const Rescaler& r);
template <>
void rescale<QTreeView>(QTreeView& widget, const Rescaler& r);
template <>
void rescale<QToolBar>(QToolBar& widget, const Rescaler& r);

} // namespace detail

// The base of every dialog. A derived dialog records its design-scale size, minimum and
// maximum size right after building its form; each show then fits the dialog to the scale of
// the screen it is on.
class Dialog : public QDialog, public Rescalable, public ScaleSource {
    Q_OBJECT

public:
    explicit Dialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    Scale currentScale() const override { return currentScale_; }
    // Bit 1: the width comes from the recorded size; bit 2: the height does.
    virtual unsigned rescaleFlags() const { return 3; }
    // Skipped while the dialog is hidden: it catches up at its next show.
    void rescale(const Rescaler& r) override;

protected:
    void showEvent(QShowEvent* event) override;

    QSize baseSize_{-1, -1};
    QSize baseMinimumSize_{-1, -1};
    QSize baseMaximumSize_{-1, -1};

private:
    Scale currentScale_ = 100;
};

// A main window that rescales before every show and whenever it moves to another screen.
class MainWindow : public QMainWindow, public Rescalable, public ScaleSource {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void rescale(const Rescaler& r) override;
    Scale currentScale() const override { return currentScale_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rescaleToScreen(const QScreen* screen);

    Scale currentScale_ = 100;
};

// Makes the widget class T rescalable; every constructor argument goes to T.
template <typename T>
class WidgetWrapper : public T, public Rescalable, public ScaleSource {
public:
    template <typename... Args>
    explicit WidgetWrapper(Args&&... args) : T(std::forward<Args>(args)...) {}

    Scale currentScale() const override { return currentScale_; }
    // Applies every rescaler it is given, also one that changes nothing.
    void rescale(const Rescaler& r) override {
        currentScale_ = r.scale();
        detail::rescale<T>(*this, r);
    }
    // This widget, then every rescalable widget below it.
    void rescaleRecursive(const Rescaler& r) {
        rescale(r);
        for (QWidget* child : this->template findChildren<QWidget*>()) {
            if (auto* rescalable = dynamic_cast<Rescalable*>(child)) {
                rescalable->rescale(r);
            }
        }
    }

private:
    Scale currentScale_ = 100;
};

// Tells whoever listens that dialogs built for the old scale should go, after a main window
// has moved to another screen.
class ProxyDialogsDeleter : public QObject {
    Q_OBJECT

public:
    static ProxyDialogsDeleter& instance();

signals:
    void deleteAll();

private:
    ProxyDialogsDeleter() = default;
};

} // namespace highdpi
