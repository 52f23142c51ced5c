#include "proxy/qb_proxy_application.h"

#include "proxy/request_dispatch.h"
#include "proxy/server_url.h"
#include "proxy/web_socket_frames.h"
#include "system/startup_paths.h"

#include <QMetaType>
#include <QString>
#include <iostream>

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
    const QUrl url = getServerUrl();
    // Without a host there is nowhere to connect, through a network proxy or not.
    if (url.host().isEmpty()) {
        std::cerr << "qbd-remote-proxy: no server is set in the settings file: connecting nowhere"
                  << std::endl;
        return;
    }
    client.connect(url, config.getCredentials());
}

void QbProxyApplication::doActionSlot(std::shared_ptr<const nlohmann::json> json) {
    if (!json) {
        return;
    }
    client.sendFrame(replyFrame(dispatchRequest(manager, *json)));
}
