#include "controller/ConfigEditor.h"

#include "ui_ConfigEditor.h"

ConfigEditor::ConfigEditor(std::shared_ptr<Config> config, QWidget* parent)
    : highdpi::Dialog(parent), ui_(std::make_unique<Ui_ConfigEditor>()),
      config_(std::move(config)) {
    ui_->setupUi(this);
    baseSize_ = size();
    baseMinimumSize_ = minimumSize();
    baseMaximumSize_ = maximumSize();
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    adjustSize();
}

ConfigEditor::~ConfigEditor() = default;

void ConfigEditor::copyFromConfig() {
    config_->readProxyParams();
    const ProxyParams& params = config_->getProxyParams();
    ui_->leHost->setText(params.host);
    ui_->lePort->setText(QString::number(params.port));
    ui_->securedChkBox->setChecked(params.secured);
}

int ConfigEditor::exec() {
    copyFromConfig();
    return highdpi::Dialog::exec();
}

void ConfigEditor::accept() {
    ProxyParams params;
    params.host = ui_->leHost->text();
    bool isNumber = false;
    const uint port = ui_->lePort->text().toUInt(&isNumber, 10);
    params.port = isNumber ? port : 0;
    params.secured = ui_->securedChkBox->isChecked();

    const ProxyParams& stored = config_->getProxyParams();
    if (params.secured != stored.secured || params.host != stored.host ||
        params.port != stored.port) {
        config_->setProxyParams(params);
        config_->writeProxyParams();
        emit proxySetsChanged();
    }
    highdpi::Dialog::accept();
}
