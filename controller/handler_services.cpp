#include "controller/handler_services.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <QSystemTrayIcon>

namespace {

// Room for a title as window managers draw it: in bold, beside the window's icon and up to
// three buttons about as wide as the title bar is high.
int titleBarWidth(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int button = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QFontMetrics(font).horizontalAdvance(title) + 4 * button;
}

class QtPresenter : public HandlerPresenter {
public:
    explicit QtPresenter(std::shared_ptr<QSystemTrayIcon> trayIcon)
        : trayIcon_(std::move(trayIcon)) {}

    void showMessageBox(const QString& text, const QString& title) override {
        warningBox(text, title)->exec();
    }

    void showBalloon(const QString& text) override {
        trayIcon_->showMessage(QString(), text, QSystemTrayIcon::NoIcon, 2000);
    }

private:
    std::shared_ptr<QSystemTrayIcon> trayIcon_;
};

} // namespace

std::unique_ptr<HandlerPresenter> qtPresenter(std::shared_ptr<QSystemTrayIcon> trayIcon) {
    return std::make_unique<QtPresenter>(std::move(trayIcon));
}

std::unique_ptr<QMessageBox> warningBox(const QString& text, const QString& title) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, QMessageBox::Ok, nullptr,
                                      Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box fits itself to its text, allowing the title only a little more than its width
    // in a plain font, so a short text cut the title short. A row as wide as the title bar
    // needs keeps the box from getting narrower.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(
            new QSpacerItem(titleBarWidth(title), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}
