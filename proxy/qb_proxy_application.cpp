#include "proxy/qb_proxy_application.h"

#include "proxy/request_dispatch.h"
#include "proxy/server_url.h"
#include "proxy/web_socket_frames.h"
#include "system/startup_paths.h"

#include <QMetaType>
#include <QString>

Q_DECLARE_METATYPE(nlohmann::json)

QbProxyApplication::QbProxyApplication(int& argc, char** argv)
    : QCoreApplication(argc, argv),
      client(steadyReconnectClock(), connectionBoundsFromEnvironment()),
      config(QString::fromStdString(qbdRemoteProxyConfigPath)) {
    init();
}

void QbProxyApplication::init() {
    qRegisterMetaType<nlohmann::json>("nlohmann::json");
    connect(&client, &WebSocketClient::doActionSignal, this, &QbProxyApplication::doActionSlot,
            Qt::AutoConnection);
}

QUrl QbProxyApplication::getServerUrl() const {
    return serverUrl(config.getProxyParams());
}

void QbProxyApplication::connectToServer() {
    client.connect(getServerUrl(), config.getCredentials());
}

void QbProxyApplication::doActionSlot(std::shared_ptr<const nlohmann::json> json) {
    if (!json) {
        return;
    }
    client.sendFrame(replyFrame(dispatchRequest(manager, *json)));
}
