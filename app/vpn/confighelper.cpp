#include "confighelper.h"

#include "rulesethelper.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcConfig, "ConfigHelper")

namespace {

ConfigHelper::ReorderStep &reorderStep()
{
    static ConfigHelper::ReorderStep step;
    return step;
}

bool hasText(const Json &object, const char *key, const char *value)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && *it == value;
}

} // namespace

std::optional<Json> ConfigHelper::decode(const QString &config)
{
    for (const QChar c : config)
        if (c.unicode() >= 0x80)
            return std::nullopt;
    const auto bytes = QByteArray::fromBase64Encoding(config.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || !QByteArrayView(*bytes).isValidUtf8())
        return std::nullopt;
    const QByteArray &raw = *bytes;
    auto parsed = json::parseBounded(raw);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

QString ConfigHelper::encode(const Json &config)
{
    const std::string text = config.dump();
    return QString::fromLatin1(QByteArray::fromRawData(text.data(), qsizetype(text.size())).toBase64());
}

namespace {

// Sets the Proxy selector's default on the document; true when it changed.
bool setSelectorDefault(Json &doc, const QString &wanted)
{
    const auto outbounds = doc.find("outbounds");
    if (outbounds == doc.end())
        return false;
    for (Json &outbound : outbounds->get_ref<Json::array_t &>()) {
        if (!outbound.is_object() || !hasText(outbound, "tag", "Proxy") || !hasText(outbound, "type", "selector"))
            continue;
        const std::string value = wanted.toStdString();
        // A default the selector does not list would make the core refuse to start.
        const auto members = outbound.find("outbounds");
        const bool member = members != outbound.end() && members->is_array()
            && std::find(members->begin(), members->end(), Json(value)) != members->end();
        if (!member) {
            qCInfo(lcConfig).noquote() << "ConfigHelper: default-not-a-member: \"" + wanted
                    + "\" is not an outbound of the Proxy selector; configuration left unchanged";
            return false;
        }
        const auto current = outbound.find("default");
        if (current != outbound.end() && *current == value)
            return false;
        outbound["default"] = value;
        return true;
    }
    return false;
}

QString defaultTag(const std::optional<QString> &tag)
{
    return tag && !tag->isEmpty() ? *tag : QStringLiteral("auto");
}

// Points remote rule sets at local files; true when it changed. Raises on a document
// it cannot read.
QCoro::Task<bool> pointAtLocalRuleSets(Json &doc)
{
    RuleSetHelper::UrlMap urls = RuleSetHelper::collectUrls(doc);
    RuleSetHelper::setUrlMap(urls);
    RuleSetHelper::saveUrlMap(urls);
    co_return co_await RuleSetHelper::rewriteRuleSets(doc);
}

} // namespace

QString ConfigHelper::setProxySelectorDefault(const QString &config, const std::optional<QString> &tag)
{
    try {
        std::optional<Json> doc = decode(config);
        if (doc && setSelectorDefault(*doc, defaultTag(tag)))
            return encode(*doc);
    } catch (const std::exception &) {
        // "outbounds" that is not a list, or anything else unreadable: as it came.
    }
    return config;
}

QCoro::Task<QString> ConfigHelper::buildServiceConfig(QString config, std::optional<QString> zone)
{
    const ReorderStep step = reorderStep();
    if (step) {
        // Named tasks: GCC 12 mishandles temporaries in a co_await's full-expression.
        auto reordering = step(setProxySelectorDefault(config, zone), zone);
        const QString ordered = co_await reordering;
        auto localising = applyLocalRuleSets(ordered);
        QString result = co_await localising;
        co_return result;
    }
    // Without a reorder step the document is decoded and encoded once for both steps;
    // the result is the same as running them one after the other.
    std::optional<Json> doc;
    try {
        doc = decode(config);
    } catch (const std::exception &) {
    }
    if (!doc)
        co_return co_await applyLocalRuleSets(config);
    bool changed = false;
    try {
        changed = setSelectorDefault(*doc, defaultTag(zone));
    } catch (const std::exception &) {
        doc = decode(config);
    }
    try {
        changed = co_await pointAtLocalRuleSets(*doc) || changed;
    } catch (const std::exception &e) {
        qCInfo(lcConfig).noquote() << "ConfigHelper: local rule-set rewrite skipped: " + QString::fromUtf8(e.what());
    }
    co_return changed ? encode(*doc) : config;
}

QCoro::Task<QString> ConfigHelper::applyLocalRuleSets(QString config)
{
    try {
        std::optional<Json> doc = decode(config);
        if (!doc)
            throw std::runtime_error("not a Base64 JSON object");
        const bool changed = co_await pointAtLocalRuleSets(*doc);
        co_return changed ? encode(*doc) : config;
    } catch (const std::exception &e) {
        qCInfo(lcConfig).noquote() << "ConfigHelper: local rule-set rewrite skipped: " + QString::fromUtf8(e.what());
    }
    co_return config;
}

QString ConfigHelper::disableCacheFile(const QString &config)
{
    try {
        std::optional<Json> doc = decode(config);
        if (!doc)
            return config;
        const auto experimental = doc->find("experimental");
        if (experimental == doc->end() || !experimental->is_object())
            return config;
        const auto cacheFile = experimental->find("cache_file");
        if (cacheFile == experimental->end() || !cacheFile->is_object())
            return config;
        // Without "enabled" the core leaves the cache off already: nothing to add.
        const auto enabled = cacheFile->find("enabled");
        if (enabled == cacheFile->end() || *enabled == false)
            return config;
        *enabled = false;
        return encode(*doc);
    } catch (const std::exception &) {
        return config;
    }
}

void ConfigHelper::setReorderStep(ReorderStep step)
{
    reorderStep() = std::move(step);
}
