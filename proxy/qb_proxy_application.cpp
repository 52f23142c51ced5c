#include "proxy/qb_proxy_application.h"

#include "proxy/request_dispatch.h"
#include "proxy/server_network_proxy.h"
#include "proxy/server_url.h"
#include "proxy/web_socket_frames.h"
#include "system/server_values.h"
#include "system/startup_paths.h"

#include <QMetaType>
#include <QString>
#include <iostream>
#include <optional>
#include <string>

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
    // Without a host there is nowhere to connect, through a network proxy or not. A host that is
    // written but refused is told as the tray tells it.
    if (url.host().isEmpty()) {
        const std::optional<ValueToTell> refused =
            refusedHost(config.getProxyParams(), config.getServerKeyTexts());
        const std::string why = refused ? refused->whole().toStdString()
                                        : std::string("no server is set in the settings file");
        std::cerr << "qbd-remote-proxy: " << why << ": connecting nowhere" << std::endl;
        return;
    }
    // Said once: a server reached directly where the office lets only its proxy through never
    // connects, and says no more than a server that is down.
    if (const std::optional<std::string> passedBy = networkProxyPassedBy(url)) {
        std::cerr << "qbd-remote-proxy: " << *passedBy << std::endl;
    }
    client.connect(url, config.getCredentials());
}

void QbProxyApplication::doActionSlot(std::shared_ptr<const nlohmann::json> json) {
    if (!json) {
        return;
    }
    client.sendFrame(replyFrame(dispatchRequest(manager, *json)));
}
