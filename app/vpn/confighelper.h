#pragma once
// Adapts the service configuration on this machine before it goes to the tunnel: the
// selected region as the proxy selector's default, the automatic groups in latency
// order, and remote rule sets pointed at local files.
//
// The configuration travels as Base64 of its UTF-8 JSON. Each step decodes it into
// ordered JSON so key order and values survive; a step that changes nothing returns
// its very input text, and a step that cannot read the document returns it unchanged.

#include "json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ConfigHelper
{
public:
    // The node-order step: the configuration in the same encoding, reordered or
    // unchanged; it never fails.
    using ReorderStep = std::function<QCoro::Task<QString>(QString config, std::optional<QString> zone)>;

    static QCoro::Task<QString> buildServiceConfig(QString config, std::optional<QString> zone);
    // tag: the selected zone; none or empty picks "auto".
    static QString setProxySelectorDefault(const QString &config, const std::optional<QString> &tag);
    static QCoro::Task<QString> applyLocalRuleSets(QString config);
    static QString disableCacheFile(const QString &config);

    // Installed by node selection; until then the order stays as the service sent it.
    static void setReorderStep(ReorderStep step);

    // Base64 -> strict UTF-8 -> JSON object; none for anything else.
    static std::optional<Json> decode(const QString &config);
    static QString encode(const Json &config);
};
