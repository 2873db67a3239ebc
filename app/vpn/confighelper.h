#pragma once
// Adapts the service configuration on this machine before it goes to the tunnel: the
// selected region as the proxy selector's default, the automatic groups in latency
// order, and remote rule sets pointed at local files.
//
// The configuration travels as Base64 of its UTF-8 JSON. The whole pipeline decodes it
// once into ordered JSON (key order and values survive), lets every step change that one
// document, and encodes once at the end; a run that changes nothing returns its very
// input text, and input it cannot read comes back unchanged. The single steps keep their
// text-in, text-out form for the callers that run one alone.

#include "json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ConfigHelper
{
public:
    // The node-order step on the decoded document: reorders it in place and answers
    // whether it changed; it never fails. config is null when the input could not be
    // read, which the step only reports. The document outlives the step's task.
    using ReorderStep = std::function<QCoro::Task<bool>(Json *config, std::optional<QString> zone)>;

    static QCoro::Task<QString> buildServiceConfig(QString config, std::optional<QString> zone);
    // tag: the selected zone; none or empty picks "auto".
    static QString setProxySelectorDefault(const QString &config, const std::optional<QString> &tag);
    static QCoro::Task<QString> applyLocalRuleSets(QString config);
    static QString disableCacheFile(const QString &config);

    // Installed by node selection; until then the order stays as the service sent it.
    static void setReorderStep(ReorderStep step);

    // Base64 (the URL-safe alphabet too) -> strict UTF-8 -> JSON object; none for
    // anything else.
    static std::optional<Json> decode(const QString &config);
    // Compact JSON, keys in their order, UTF-8, standard Base64.
    static QString encode(const Json &config);
};
