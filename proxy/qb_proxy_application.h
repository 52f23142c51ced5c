#pragma once
// qbd-remote-proxy's application object: the WebSocket client, the request handlers with the
// QuickBooks importer, and the settings read once from the shared INI file. Every message the
// client decodes is dispatched and answered on the one main thread.

#include "proxy/qb_proxy_manager.h"
#include "proxy/web_socket_client.h"
#include "system/config.h"

#include <QCoreApplication>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>

class QbProxyApplication : public QCoreApplication {
    Q_OBJECT

public:
    // Throws _com_error when the QuickBooks session manager cannot be created, and
    // std::runtime_error when COM cannot be initialised.
    QbProxyApplication(int& argc, char** argv);

    void init();
    QUrl getServerUrl() const;
    // Starts the first connection attempt; the client reconnects by itself from then on.
    void connectToServer();

public slots:
    void doActionSlot(std::shared_ptr<const nlohmann::json> json);

private:
    QbWebSocketClient client;
    QbProxyManager manager;
    Config config;
};
