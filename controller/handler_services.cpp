#include "controller/handler_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QSystemTrayIcon>
#include <spdlog/spdlog.h>
#include <vector>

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

    ~QtPresenter() override {
        context_.reset(); // no box tells of its end any more
        for (const QPointer<QMessageBox>& box : boxes_) {
            delete box.data();
        }
    }

    std::function<void()> showMessageBox(const QString& text, const QString& title,
                                         std::function<void()> closed) override {
        return show(warningBox(text, title).release(), std::move(closed));
    }

    std::function<void()> showSignInAddress(const QString& text, const QString& title,
                                            const QString& address,
                                            std::function<void()> closed) override {
        return show(signInAddressBox(text, title, address).release(), std::move(closed));
    }

    void showBalloon(const QString& text) override {
        trayIcon_->showMessage(QString(), text, QSystemTrayIcon::NoIcon, 2000);
    }

private:
    // Modal without a nested event loop, so that the caller, a timer's slot say, returns and
    // its timer keeps being delivered.
    std::function<void()> show(QMessageBox* box, std::function<void()> closed) {
        box->setWindowModality(Qt::ApplicationModal);
        // A box finishes again on input that reaches it once hidden (a quick second click or
        // key already read from the window system): its end is told once.
        QObject::connect(box, &QDialog::finished, context_.get(),
                         [this, box, closed = std::move(closed)] {
                             QObject::disconnect(box, &QDialog::finished, context_.get(), nullptr);
                             std::erase(boxes_, box);
                             box->deleteLater();
                             closed();
                         });
        boxes_.emplace_back(box);
        box->show();
        return [box = QPointer<QMessageBox>(box)] {
            if (box && box->isVisible()) {
                box->done(QMessageBox::Ok);
            }
        };
    }

    std::shared_ptr<QSystemTrayIcon> trayIcon_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    std::vector<QPointer<QMessageBox>> boxes_;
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

std::unique_ptr<QMessageBox> signInAddressBox(const QString& text, const QString& title,
                                              const QString& address) {
    std::unique_ptr<QMessageBox> box = warningBox(text, title);
    box->setIcon(QMessageBox::Information);
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton* copy = box->addButton(QStringLiteral("Copy address"), QMessageBox::ActionRole);
    // Every button of a message box closes it: this one only copies.
    QObject::disconnect(copy, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(copy, &QAbstractButton::clicked, copy, [address] {
        QGuiApplication::clipboard()->setText(address);
        spdlog::info("The sign-in address was copied to the clipboard.");
    });
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel sign-in"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    // Enter pressed by reflex copies, it does not end the sign-in.
    box->setDefaultButton(copy);
    return box;
}
