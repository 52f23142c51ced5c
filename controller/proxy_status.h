/*
 * The names and colours are tables indexed by ProxyStatus, so each table's entries must follow the
 * enumerators' order and count.
 */
#pragma once
// What the tray menu's status line says about the proxy, and the colour of its dot.

#include "common/enum_names.h"

#include <QColor>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class ProxyStatus : std::uint8_t { running, down, stopped, stopping, starting, restarting };

// This must stay equal to the number of enumerators, six.
template <>
inline constexpr std::size_t enumCount<ProxyStatus> = 6;
template <>
inline constexpr EcArray<std::string_view, ProxyStatus> enumNameTable<ProxyStatus> = {
    "Running", "Proxy down", "Stopped", "Stopping", "Starting", "Restarting"};
inline constexpr const auto& statusNames = enumNameTable<ProxyStatus>;

// The entries run from running to restarting. Stopping, starting and restarting share one colour.
inline const EcArray<QColor, ProxyStatus> statusColors = {QColor(Qt::green),   QColor(Qt::red),
                                                          QColor(Qt::gray),    QColor(255, 165, 0),
                                                          QColor(255, 165, 0), QColor(255, 165, 0)};
