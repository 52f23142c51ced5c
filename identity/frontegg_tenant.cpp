/*
 * Names status codes through Qt's meta-object data for the QNetworkReply::NetworkError
 * enumeration. Reads the user metadata document with QJsonDocument into a map of tenants, each
 * holding a map of projects to their last-opened text.
 */
#include "identity/frontegg_tenant.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaEnum>
#include <QNetworkReply>
#include <climits>
#include <cstddef>
#include <utility>

namespace frontegg {

std::string httpCodeName(int code) {
    const QMetaObject& meta = QNetworkReply::staticMetaObject;
    // valueToKey returns null for a value that has no enumerator, and the code then falls back to
    // its decimal text.
    const QMetaEnum errors = meta.enumerator(meta.indexOfEnumerator("NetworkError"));
    if (const char* name = errors.valueToKey(code)) {
        return name;
    }
    return std::to_string(code);
}

UserMetadata deserializeUserMetadata(std::string_view text) {
    UserMetadata metadata;
    // QByteArray takes an int size, so a longer text is answered with empty metadata instead of a
    // truncating cast.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return metadata; // more than a Qt byte array holds
    }
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(text.data(), static_cast<int>(text.size())));
    // Invalid JSON gives a null document, which is not an object, so it also yields empty
    // metadata.
    if (!document.isObject()) {
        return metadata;
    }
    const QJsonValue tenants = document.object().value(QStringLiteral("tenants"));
    if (!tenants.isArray()) {
        return metadata;
    }
    for (const QJsonValue& tenant : tenants.toArray()) {
        if (!tenant.isObject()) {
            continue;
        }
        const QJsonObject tenantObject = tenant.toObject();
        UserMetadata::Projects projects;
        // A missing or non-array projects member converts to an empty array, so the tenant is
        // still recorded, with no projects.
        for (const QJsonValue& project : tenantObject.value(QStringLiteral("projects")).toArray()) {
            if (!project.isObject()) {
                continue;
            }
            const QJsonObject projectObject = project.toObject();
            // Missing ids or dates read as empty strings. A repeated project id keeps its last
            // entry.
            projects[projectObject.value(QStringLiteral("projectId")).toString().toStdString()] = {
                projectObject.value(QStringLiteral("lastOpened")).toString().toStdString()};
        }
        // A repeated tenant id replaces the earlier tenant's projects entirely.
        metadata.tenants[tenantObject.value(QStringLiteral("tenantId")).toString().toStdString()] =
            std::move(projects);
    }
    return metadata;
}

} // namespace frontegg
