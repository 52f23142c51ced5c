#include "controller/handler_services.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QStyle>
#include <QSystemTrayIcon>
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

    // Modal without a nested event loop, so that the caller, a timer's slot say, returns and
    // its timer keeps being delivered.
    std::function<void()> showMessageBox(const QString& text, const QString& title,
                                         std::function<void()> closed) override {
        QMessageBox* box = warningBox(text, title).release();
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box, &QDialog::finished, context_.get(),
                         [this, box, closed = std::move(closed)] {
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

    void showBalloon(const QString& text) override {
        trayIcon_->showMessage(QString(), text, QSystemTrayIcon::NoIcon, 2000);
    }

private:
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
