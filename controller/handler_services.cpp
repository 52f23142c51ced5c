#include "controller/handler_services.h"

#include <QMessageBox>
#include <QSystemTrayIcon>

namespace {

class QtPresenter : public HandlerPresenter {
public:
    explicit QtPresenter(std::shared_ptr<QSystemTrayIcon> trayIcon)
        : trayIcon_(std::move(trayIcon)) {}

    void showMessageBox(const QString& text, const QString& title) override {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, nullptr,
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box.setAttribute(Qt::WA_QuitOnClose, false);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        box.exec();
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
