#include "confighelper.h"

#include "rulesethelper.h"

#include <QLoggingCategory>

#include <array>
#include <cstring>
#include <memory>
#include <string>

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

namespace {

// The configuration is megabytes of Base64. Decoding straight from the QString's
// characters and serialising straight into Base64 characters saves the intermediate
// byte arrays and JSON text (and their copies) that Qt's codec and dump() would make.

constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char16_t kUrlAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

struct DecodeTable
{
    std::array<qint8, 128> value{};
    constexpr explicit DecodeTable(const char16_t *alphabet)
    {
        value.fill(-1);
        for (int i = 0; i < 64; ++i)
            value[alphabet[i]] = qint8(i);
    }
};
constexpr DecodeTable kStandard(kAlphabet);
constexpr DecodeTable kUrlSafe(kUrlAlphabet);

// Qt's strict decoding rules: padding is optional, but when present the text is whole
// quanta of four with at most two "=" at the very end; a lone trailing character adds
// no byte. Anything outside the alphabet fails.
bool decodeBase64(QStringView text, const DecodeTable &table, std::string &out)
{
    qsizetype n = text.size();
    if (n > 0 && text[n - 1] == u'=') {
        qsizetype padding = 0;
        while (n > 0 && text[n - 1] == u'=') {
            --n;
            ++padding;
        }
        if (padding > 2 || text.size() % 4 != 0)
            return false;
    }
    out.clear();
    out.reserve(std::size_t(n / 4 * 3 + 2));
    const char16_t *p = text.utf16();
    const auto sextet = [&table](char16_t c) -> int { return c < 128 ? table.value[c] : -1; };
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        const int a = sextet(p[i]), b = sextet(p[i + 1]), c = sextet(p[i + 2]), d = sextet(p[i + 3]);
        if ((a | b | c | d) < 0)
            return false;
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        const char bytes[3] = {char(v >> 16), char(v >> 8), char(v)};
        out.append(bytes, 3);
    }
    quint32 v = 0;
    int bits = 0;
    for (; i < n; ++i) {
        const int x = sextet(p[i]);
        if (x < 0)
            return false;
        v = v << 6 | quint32(x);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char(v >> bits));
        }
    }
    return true;
}

// The serialiser's output, Base64-encoded as it arrives, into a QString.
class Base64Sink final : public nlohmann::detail::output_adapter_protocol<char>
{
public:
    explicit Base64Sink(QString &out) : m_out(out) {}

    void write_character(char c) override
    {
        m_buffer[m_size++] = c;
        if (m_size == kChunk)
            flush();
    }
    void write_characters(const char *s, std::size_t length) override
    {
        while (length > 0) {
            const std::size_t take = std::min(length, kChunk - m_size);
            std::memcpy(m_buffer + m_size, s, take);
            m_size += take;
            s += take;
            length -= take;
            if (m_size == kChunk)
                flush();
        }
    }
    // The last bytes, padded with "=" as Qt's toBase64 does.
    void finish()
    {
        const std::size_t whole = m_size / 3 * 3;
        const std::size_t tail = m_size - whole;
        m_size = whole;
        std::array<uchar, 3> last{};
        std::memcpy(last.data(), m_buffer + whole, tail);
        flush();
        if (tail == 0)
            return;
        const quint32 v = quint32(last[0]) << 16 | quint32(last[1]) << 8 | quint32(last[2]);
        const char16_t quad[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63],
                                  tail == 2 ? kAlphabet[(v >> 6) & 63] : u'=', u'='};
        m_out.append(reinterpret_cast<const QChar *>(quad), 4);
    }

private:
    // Whole quanta only, so a flush never splits one.
    static constexpr std::size_t kChunk = 3 * 2048;

    void flush()
    {
        const qsizetype at = m_out.size();
        m_out.resize(at + qsizetype(m_size / 3 * 4));
        char16_t *q = reinterpret_cast<char16_t *>(m_out.data()) + at;
        const auto *b = reinterpret_cast<const uchar *>(m_buffer);
        for (std::size_t i = 0; i < m_size; i += 3) {
            const quint32 v = quint32(b[i]) << 16 | quint32(b[i + 1]) << 8 | quint32(b[i + 2]);
            *q++ = kAlphabet[v >> 18];
            *q++ = kAlphabet[(v >> 12) & 63];
            *q++ = kAlphabet[(v >> 6) & 63];
            *q++ = kAlphabet[v & 63];
        }
        m_size = 0;
    }

    QString &m_out;
    char m_buffer[kChunk];
    std::size_t m_size = 0;
};

// sizeHint: the expected length of the Base64 text (the input's, for a changed document).
QString encodeWithHint(const Json &config, qsizetype sizeHint)
{
    QString out;
    out.reserve(sizeHint + 64);
    auto sink = std::make_shared<Base64Sink>(out);
    // As dump() does: compact, UTF-8 as it is, malformed UTF-8 raises.
    nlohmann::detail::serializer<Json> serializer(sink, ' ', nlohmann::detail::error_handler_t::strict);
    serializer.dump(config, false, false, 0);
    sink->finish();
    return out;
}

} // namespace

std::optional<Json> ConfigHelper::decode(const QString &config)
{
    std::string text;
    if (!decodeBase64(config, kStandard, text) && !decodeBase64(config, kUrlSafe, text))
        return std::nullopt;
    // The JSON reader refuses malformed UTF-8 inside strings and any byte above ASCII
    // outside them, so a successful parse is also the strict UTF-8 decode.
    auto parsed = json::parseBounded(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

QString ConfigHelper::encode(const Json &config)
{
    return encodeWithHint(config, 0);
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
            return encodeWithHint(*doc, config.size());
    } catch (const std::exception &) {
        // "outbounds" that is not a list, or anything else unreadable: as it came.
    }
    return config;
}

QCoro::Task<QString> ConfigHelper::buildServiceConfig(QString config, std::optional<QString> zone)
{
    // One decode and one encode for all three steps; the result is the same as running
    // them one after the other, each on the text the one before gave back.
    std::optional<Json> doc;
    try {
        doc = decode(config);
    } catch (const std::exception &) {
    }
    bool changed = false;
    if (doc) {
        try {
            changed = setSelectorDefault(*doc, defaultTag(zone));
        } catch (const std::exception &) {
            // Raised before anything was set: "outbounds" that is not a list.
        }
    }
    if (const ReorderStep step = reorderStep()) {
        try {
            // Named task: GCC 12 mishandles temporaries in a co_await's full-expression.
            auto reordering = step(doc ? &*doc : nullptr, zone);
            changed = co_await reordering || changed;
        } catch (...) {
            // The step never fails; should it, the order stays as the service sent it.
        }
    }
    if (!doc) {
        qCInfo(lcConfig).noquote() << "ConfigHelper: local rule-set rewrite skipped: not a Base64 JSON object";
        co_return config;
    }
    try {
        changed = co_await pointAtLocalRuleSets(*doc) || changed;
    } catch (const std::exception &e) {
        qCInfo(lcConfig).noquote() << "ConfigHelper: local rule-set rewrite skipped: " + QString::fromUtf8(e.what());
    }
    if (!changed)
        co_return config;
    try {
        co_return encodeWithHint(*doc, config.size());
    } catch (const std::exception &) {
        co_return config;
    }
}

QCoro::Task<QString> ConfigHelper::applyLocalRuleSets(QString config)
{
    try {
        std::optional<Json> doc = decode(config);
        if (!doc)
            throw std::runtime_error("not a Base64 JSON object");
        const bool changed = co_await pointAtLocalRuleSets(*doc);
        co_return changed ? encodeWithHint(*doc, config.size()) : config;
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
        return encodeWithHint(*doc, config.size());
    } catch (const std::exception &) {
        return config;
    }
}

void ConfigHelper::setReorderStep(ReorderStep step)
{
    reorderStep() = std::move(step);
}
