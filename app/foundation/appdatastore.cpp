/*
 * Holds the app's settings and cached account data in memory, backed by a preferences store.
 * Construction loads every stored value; getters then mostly answer from memory, while most
 * setters change the field, notify listeners and only then write, so a failed write is reported
 * but not rolled back. Cached lists and maps are stored as JSON text and read back with a check of
 * their shape. claimUserData ties the cached data to an account and runs clearUserData when a
 * different account arrives. Time comes from the app clock helpers, which the expiry checks and
 * the tap counter share.
 */
#include "appdatastore.h"

#include "deviceinfo.h"
#include "variantmaps.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>

#include <unicode/locid.h>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcAppDataStore, "vantorel.appdatastore")

namespace {

constexpr qint64 kConfigFreshMicros = 86400000000LL; // 24 h
// Measured from the latest tap, not from the first: each tap restarts the window.
constexpr auto kTapWindow = 2s;
constexpr int kTapsToUnlock = 5;

QString key(Setting s)
{
    return Settings::key(s);
}

QString themeModeName(AppDataStore::ThemeMode mode)
{
    switch (mode) {
    case AppDataStore::ThemeMode::Light: return QStringLiteral("light");
    case AppDataStore::ThemeMode::Dark: return QStringLiteral("dark");
    case AppDataStore::ThemeMode::System: break;
    }
    return QStringLiteral("system");
}

// A map becomes a JSON object and a list becomes an array, the shapes readJsonMap and readJsonList
// expect on the way back.
QByteArray toJsonText(const QVariant &value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

// A stored JSON object, or none when missing, empty, unreadable or of another shape.
std::optional<QVariantMap> readJsonMap(const PreferencesStore &prefs, Setting s)
{
    const auto text = prefs.getString(key(s));
    if (!text || text->isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

// A stored JSON array of objects, or none; one element that is no object spoils it.
std::optional<QVariantList> readJsonList(const PreferencesStore &prefs, Setting s)
{
    const auto text = prefs.getString(key(s));
    if (!text || text->isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    QVariantList out;
    for (const QJsonValue &item : doc.array()) {
        if (!item.isObject())
            return std::nullopt;
        out << item.toObject().toVariantMap();
    }
    return out;
}

// The region stays empty when the system names a language without a territory, and the tag built
// from it is then the language alone.
AppLocale systemLocale()
{
    const QLocale l = QLocale::system();
    AppLocale out{QLocale::languageToCode(l.language()), QString()};
    if (l.territory() != QLocale::AnyTerritory)
        out.region = QLocale::territoryToCode(l.territory());
    return out;
}

// Fills in whichever functions the caller left empty, so that later code can call all three
// without checking them.
AppDataStore::Platform withDefaults(AppDataStore::Platform p)
{
    if (!p.deviceDescriptor)
        p.deviceDescriptor = [] { return readDeviceDescriptor(); };
    if (!p.appVersion)
        p.appVersion = [] { return QCoreApplication::applicationVersion(); };
    if (!p.platformLocale)
        p.platformLocale = systemLocale;
    return p;
}

} // namespace

// Splits at underscores: "en_US" gives language "en" and region "US", and "en" gives an empty
// region. Parts after the second are dropped.
AppLocale parseLocaleTag(const QString &tag)
{
    const QStringList parts = tag.split(QLatin1Char('_'));
    AppLocale out{parts.value(0), QString()};
    if (parts.size() >= 2)
        out.region = parts.at(1);
    return out;
}

// Lets ICU replace outdated codes, so that one language has one tag: "iw_IL" becomes "he_IL". When
// ICU cannot handle the tag, the language and region are joined as they came.
QString canonicalLocaleTag(const AppLocale &locale)
{
    QString id = locale.language;
    if (!locale.region.isEmpty())
        id += QLatin1Char('_') + locale.region;
    icu::Locale icuLocale(id.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    icuLocale.canonicalize(status);
    QString language = locale.language;
    QString region = locale.region;
    if (U_SUCCESS(status) && !icuLocale.isBogus()) {
        language = QString::fromLatin1(icuLocale.getLanguage());
        // A region is taken from ICU only when the input had one, so a bare language never gains a
        // region.
        if (!region.isEmpty())
            region = QString::fromLatin1(icuLocale.getCountry());
    }
    return region.isEmpty() ? language : language + QLatin1Char('_') + region;
}

AppDataStore::AppDataStore(PreferencesStore &prefs, QObject *parent) : AppDataStore(prefs, Platform{}, parent) {}

AppDataStore::AppDataStore(PreferencesStore &prefs, Platform platform, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_platform(withDefaults(std::move(platform)))
{
    // Loading is synchronous: the fields hold the stored values by the time the constructor
    // returns.
    load();
}

AppDataStore::~AppDataStore()
{
    // The pending callback captures this object and must not fire after it is gone. A zero handle
    // means that no timer is pending.
    if (m_tapTimer)
        appClock().cancel(m_tapTimer);
}

void AppDataStore::load()
{
    // Each loader falls back on its own; a failure of one never stops the others, and
    // `ready` completes whatever happened.
    auto guarded = [](const char *what, auto &&fn) {
        try {
            fn();
        } catch (const std::exception &e) {
            qCWarning(lcAppDataStore) << "Loading" << what << "failed:" << e.what();
        }
    };

    guarded("version", [&] {
        m_appVersion = m_platform.appVersion();
        notify();
    });
    guarded("theme", [&] {
        // The stored mode counts only when this flag says that a theme was chosen; otherwise the
        // app follows the platform, whatever text is stored.
        m_hasThemePreference = m_prefs.getBool(key(Setting::HasThemePreference)).value_or(Settings::defaultFlag(Setting::HasThemePreference));
        if (m_hasThemePreference) {
            if (const auto stored = m_prefs.getString(key(Setting::ThemeMode))) {
                // setThemeMode stores the mode with a prefix, as in "ThemeMode.dark", hence a
                // search inside the text instead of a comparison. Text naming neither light nor
                // dark falls back to the platform's theme.
                if (stored->contains(QLatin1String("light")))
                    m_themeMode = ThemeMode::Light;
                else if (stored->contains(QLatin1String("dark")))
                    m_themeMode = ThemeMode::Dark;
                else
                    m_themeMode = ThemeMode::System;
            }
        } else {
            m_themeMode = ThemeMode::System;
        }
        notify();
    });
    guarded("language", [&] {
        // With no stored tag the locale stays unset, and localeTag then asks the platform.
        if (const auto tag = m_prefs.getString(key(Setting::AppLanguage)))
            m_locale = parseLocaleTag(*tag);
        notify();
    });
    guarded("device information", [&] { m_deviceInfo = m_platform.deviceDescriptor(); });
    guarded("flags", [&] {
        m_showServiceLogs = m_prefs.getBool(key(Setting::ShowServiceLogs)).value_or(Settings::defaultFlag(Setting::ShowServiceLogs));
        m_routeModeGlobal = m_prefs.getBool(key(Setting::RouteModeGlobal)).value_or(Settings::defaultFlag(Setting::RouteModeGlobal));
        Q_EMIT routeModeGlobalChanged(m_routeModeGlobal);
    });
    guarded("service configuration", [&] {
        // The text and its saved time are separate keys. Text without a time is still loaded, but
        // isEncodedConfigStale reports it as stale.
        m_encodedConfig = m_prefs.getString(key(Setting::EncodedConfig));
        if (const auto ms = m_prefs.getInt(key(Setting::EncodedConfigSavedAt)))
            m_encodedConfigSavedAt = DateTime::fromMillis(*ms, true);
        else
            m_encodedConfigSavedAt.reset();
    });
    guarded("server list", [&] { m_serverList = readJsonList(m_prefs, Setting::ServerList); });
    guarded("selected zone", [&] {
        m_selectedZone = m_prefs.getString(key(Setting::SelectedZone));
        notify();
    });
    guarded("membership expiry", [&] { m_membershipExpiredAt = m_prefs.getString(key(Setting::MembershipExpiredAt)); });
    guarded("membership", [&] { m_cachedMembership = readJsonMap(m_prefs, Setting::CachedMembership); });
    guarded("products", [&] { m_products = readJsonList(m_prefs, Setting::CachedProducts); });
    guarded("bonuses", [&] { m_bonuses = readJsonList(m_prefs, Setting::CachedBonuses); });
    guarded("referral rules", [&] { m_referralRules = readJsonMap(m_prefs, Setting::CachedReferralRules); });
    guarded("downline", [&] { m_downline = readJsonMap(m_prefs, Setting::CachedDownlineData); });
    guarded("commission statistics", [&] { m_commissionStats = readJsonMap(m_prefs, Setting::CachedCommissionStats); });
    guarded("commission history", [&] { m_commissionHistory = readJsonList(m_prefs, Setting::CachedCommissionHistory); });
    guarded("referral statistics", [&] { m_referralStats = readJsonMap(m_prefs, Setting::CachedReferralStats); });
    guarded("support tickets", [&] { m_supportTickets = readJsonList(m_prefs, Setting::CachedSupportTickets); });
    guarded("user data owner", [&] { m_userDataOwner = m_prefs.getString(key(Setting::UserDataOwner)); });
    guarded("ticket last-seen times", [&] {
        // Cleared before the text is read, so that missing or unreadable text leaves an empty map
        // and not earlier entries.
        m_ticketLastSeen.clear();
        const auto text = m_prefs.getString(key(Setting::SupportTicketLastSeen));
        if (!text || text->isEmpty())
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject())
            return;
        const QJsonObject obj = doc.object();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            m_ticketLastSeen.insert(it.key(), it.value().toVariant().toString());
    });
    // Comes last, so that whoever waits for it finds every loader finished.
    m_ready.complete();
}

// Version "1.2.0" gives "v1.2.0"; an unknown version gives an empty text and not a lone "v".
QString AppDataStore::versionLabel() const
{
    return m_appVersion.isEmpty() ? QString() : QStringLiteral("v") + m_appVersion;
}

QString AppDataStore::localeTag() const
{
    // The chosen language wins. Without one the platform is asked on each call, so nothing about
    // the system's locale is remembered here.
    return canonicalLocaleTag(m_locale ? *m_locale : m_platform.platformLocale());
}

bool AppDataStore::isDarkMode(bool platformIsDark) const
{
    switch (m_themeMode) {
    case ThemeMode::Dark: return true;
    case ThemeMode::Light: return false;
    case ThemeMode::System: break;
    }
    return platformIsDark;
}

// A missing, empty or unreadable expiry counts as expired, so access is never inferred from absent
// data. At the exact moment of expiry the membership still holds, because the comparison is
// strict.
bool AppDataStore::isMembershipExpired() const
{
    if (!m_membershipExpiredAt || m_membershipExpiredAt->isEmpty())
        return true;
    // A zone-less expiry is local time, as the service's dashboard shows it.
    const auto expiry = tryParseDate(*m_membershipExpiredAt);
    if (!expiry)
        return true;
    return nowUtc() > *expiry;
}

// Stale means older than 24 hours, or lacking text or a saved time. Text saved at 10:00 is still
// fresh at 10:00 the next day and stale just after.
bool AppDataStore::isEncodedConfigStale() const
{
    if (!m_encodedConfig || m_encodedConfig->isEmpty() || !m_encodedConfigSavedAt)
        return true;
    return nowUtc().microsSinceEpoch() - m_encodedConfigSavedAt->microsSinceEpoch() > kConfigFreshMicros;
}

WriteResult AppDataStore::writeJson(Setting s, const QVariant &value)
{
    return m_prefs.setString(key(s), QString::fromUtf8(toJsonText(value)));
}

WriteResult AppDataStore::setThemeMode(ThemeMode mode)
{
    // Nothing is written when the mode stays the same. Choosing System on a store without a
    // preference thus leaves the flag unset, which load also reads as System.
    if (mode == m_themeMode)
        return WriteResult::success();
    m_themeMode = mode;
    m_hasThemePreference = true;
    notify();
    // The mode and the flag go in one call because they depend on each other: load ignores a
    // stored mode while the flag is unset.
    return m_prefs.apply({{key(Setting::ThemeMode), QString(QStringLiteral("ThemeMode.") + themeModeName(mode))},
                          {key(Setting::HasThemePreference), QString(QStringLiteral("true"))}});
}

WriteResult AppDataStore::toggleTheme()
{
    // System counts as not dark here, so the first toggle from it selects Dark and the next one
    // Light.
    return setThemeMode(m_themeMode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
}

WriteResult AppDataStore::setAppLanguage(const std::optional<QString> &tag)
{
    // The language is written first: a failed write leaves the choice as it was.
    const WriteResult result = tag ? m_prefs.setString(key(Setting::AppLanguage), *tag) : m_prefs.remove(key(Setting::AppLanguage));
    if (!result)
        return result;
    // Reached only after the write succeeded. No tag means no choice: localeTag goes back to the
    // platform's locale.
    if (tag)
        m_locale = parseLocaleTag(*tag);
    else
        m_locale.reset();
    notify();
    return result;
}

void AppDataStore::setRouteModeGlobal(bool global)
{
    // Setting the current value again must not emit the signal, as listeners would take it for a
    // change.
    if (global == m_routeModeGlobal)
        return;
    m_routeModeGlobal = global;
    Q_EMIT routeModeGlobalChanged(global);
    notify();
    // The new mode is already in force, so a failed write is only logged: this run keeps the
    // choice, but the next start loads what the store still holds.
    if (const WriteResult r = m_prefs.setBool(key(Setting::RouteModeGlobal), global); !r)
        qCDebug(lcAppDataStore).noquote() << "Failed to persist route mode: " + r.error;
}

// Counts taps towards showing the service logs. From a count of zero, taps at 0, 1.5, 3, 4.5 and 6
// seconds unlock on the fifth, though they span more than the window; a pause of the full 2
// seconds returns the count to zero.
WriteResult AppDataStore::registerServiceLogTap()
{
    if (m_showServiceLogs)
        return WriteResult::success();
    // The earlier timer has to go first: left running, it would reset the count in the middle of a
    // series of taps.
    if (m_tapTimer)
        appClock().cancel(m_tapTimer);
    m_tapTimer = appClock().schedule(kTapWindow, [this] {
        // The timer has fired, so its handle is cleared; the next tap and the destructor would
        // otherwise cancel a timer that no longer exists.
        m_tapTimer = 0;
        m_serviceLogTapCount = 0;
    });
    ++m_serviceLogTapCount;
    if (m_serviceLogTapCount < kTapsToUnlock)
        return WriteResult::success();
    m_showServiceLogs = true;
    // The unlocking tap has just scheduled a timer of its own, which is no longer needed.
    appClock().cancel(m_tapTimer);
    m_tapTimer = 0;
    // Unlocked for this run even when the write fails; listeners hear of it only after
    // a write that landed.
    const WriteResult r = m_prefs.setBool(key(Setting::ShowServiceLogs), true);
    if (r)
        notify();
    return r;
}

WriteResult AppDataStore::setSelectedZone(const std::optional<QString> &zone)
{
    // Memory and listeners come before the write here, unlike in setAppLanguage: the zone applies
    // for this run even if the store refuses it. No zone removes the key instead of storing an
    // empty text.
    m_selectedZone = zone;
    notify();
    return zone ? m_prefs.setString(key(Setting::SelectedZone), *zone) : m_prefs.remove(key(Setting::SelectedZone));
}

WriteResult AppDataStore::setEncodedConfig(const QString &text)
{
    // The same text again keeps its saved time, so a re-sent configuration does not
    // count as fresh.
    const bool unchanged = m_encodedConfig == text && m_encodedConfigSavedAt;
    m_encodedConfig = text;
    // Text that was loaded without a saved time also gets one here, since it does not count as
    // unchanged. The same text sent 23 hours after the first save keeps its time and turns stale
    // an hour later.
    if (!unchanged)
        m_encodedConfigSavedAt = nowUtc();
    notify();
    QList<PreferencesStore::Change> changes{{key(Setting::EncodedConfig), text}};
    // Left out when the time did not change, so the stored time keeps matching the one in memory.
    if (!unchanged)
        changes.append({key(Setting::EncodedConfigSavedAt), QString::number(m_encodedConfigSavedAt->millisSinceEpoch())});
    return m_prefs.apply(changes);
}

WriteResult AppDataStore::setCachedMembership(const QVariantMap &membership)
{
    m_cachedMembership = membership;
    // The expiry is also kept as a field and key of its own, because isMembershipExpired reads it
    // without the membership map. A membership that carries no expiry leaves the earlier one in
    // place.
    const QString expiry = membership.value(QStringLiteral("expired_at")).toString();
    if (!expiry.isEmpty())
        m_membershipExpiredAt = expiry;
    notify();
    QList<PreferencesStore::Change> changes{{key(Setting::CachedMembership), QString::fromUtf8(toJsonText(membership))}};
    if (m_membershipExpiredAt && !m_membershipExpiredAt->isEmpty())
        changes.append({key(Setting::MembershipExpiredAt), *m_membershipExpiredAt});
    return m_prefs.apply(changes);
}

// Drops the expiry together with the map, after which isMembershipExpired returns true. Both keys
// are removed in one call.
WriteResult AppDataStore::clearMembership()
{
    m_cachedMembership.reset();
    m_membershipExpiredAt.reset();
    notify();
    return m_prefs.apply({{key(Setting::CachedMembership), std::nullopt}, {key(Setting::MembershipExpiredAt), std::nullopt}});
}

// Each generated setter replaces the field, notifies and then writes. The returned result speaks
// of the store alone: after a failure the new value still stands in memory.
#define VANTOREL_CACHE_SETTER(method, Type, field, setting)                                                          \
    WriteResult AppDataStore::method(const Type &value)                                                             \
    {                                                                                                               \
        field = value;                                                                                              \
        notify();                                                                                                   \
        return writeJson(Setting::setting, value);                                                                  \
    }

// The type must match the reader that load uses for the same key: lists go through readJsonList,
// which rejects the whole list over one element that is no object, and maps through readJsonMap. A
// new cache of account data also needs its line in load and its reset in clearUserData, or it is
// lost at restart or passed on to the next account.
VANTOREL_CACHE_SETTER(setServerList, QVariantList, m_serverList, ServerList)
VANTOREL_CACHE_SETTER(setCachedProducts, QVariantList, m_products, CachedProducts)
VANTOREL_CACHE_SETTER(setCachedBonuses, QVariantList, m_bonuses, CachedBonuses)
VANTOREL_CACHE_SETTER(setCommissionHistory, QVariantList, m_commissionHistory, CachedCommissionHistory)
VANTOREL_CACHE_SETTER(setCachedSupportTickets, QVariantList, m_supportTickets, CachedSupportTickets)
VANTOREL_CACHE_SETTER(setReferralRules, QVariantMap, m_referralRules, CachedReferralRules)
VANTOREL_CACHE_SETTER(setDownlineData, QVariantMap, m_downline, CachedDownlineData)
VANTOREL_CACHE_SETTER(setCommissionStats, QVariantMap, m_commissionStats, CachedCommissionStats)
VANTOREL_CACHE_SETTER(setReferralStats, QVariantMap, m_referralStats, CachedReferralStats)
#undef VANTOREL_CACHE_SETTER

void AppDataStore::markTicketSeen(const QString &ticketId, const QString &time)
{
    // An empty id, or a time that is empty or cannot be parsed, changes nothing.
    if (ticketId.isEmpty() || time.isEmpty())
        return;
    const auto seen = parseUtcTimestamp(time);
    if (!seen)
        return;
    // A ticket's time only moves forward.
    if (const auto it = m_ticketLastSeen.constFind(ticketId); it != m_ticketLastSeen.cend()) {
        // An equal time is skipped as well, which saves a notification and a write. If the kept
        // time cannot be parsed, the new one replaces it.
        const auto previous = parseUtcTimestamp(*it);
        if (previous && !(*seen > *previous))
            return;
    }
    m_ticketLastSeen.insert(ticketId, time);
    notify();
    // All tickets share one key, so the whole map is written again for each change.
    QJsonObject obj;
    for (auto it = m_ticketLastSeen.cbegin(); it != m_ticketLastSeen.cend(); ++it)
        obj.insert(it.key(), it.value());
    m_prefs.setString(key(Setting::SupportTicketLastSeen), QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
}

// Caches the documents only as a complete set: every one needs both texts. When the set is
// refused, nothing is written and the documents cached earlier stay available.
bool AppDataStore::saveLegalDocuments(const QVariantList &documents)
{
    QVariantList kept;
    for (const QVariant &item : documents) {
        // Items that are not maps are dropped before the check, so they neither count as documents
        // nor make the set incomplete.
        if (auto map = toStringKeyedMap(item))
            kept << *map;
    }
    // Three outcomes: true for a missing, null or whitespace-only field, false for real text, and
    // no value for a field of another type.
    auto isBlank = [](const QVariantMap &doc, const QString &field) -> std::optional<bool> {
        const auto it = doc.constFind(field);
        if (it == doc.cend() || it->isNull())
            return true;
        if (it->typeId() != QMetaType::QString)
            return std::nullopt; // not a text: refused as a failure
        return it->toString().trimmed().isEmpty();
    };
    // An empty set starts out as incomplete; the loop below would otherwise find nothing wrong
    // with it.
    bool incomplete = kept.isEmpty();
    for (const QVariant &doc : std::as_const(kept)) {
        for (const QString &field : {QStringLiteral("user_agreement"), QStringLiteral("privacy_policy")}) {
            const auto blank = isBlank(doc.toMap(), field);
            if (!blank) {
                qCDebug(lcAppDataStore).noquote() << "Failed to save legal documents: " + field + QStringLiteral(" is not a text");
                return false;
            }
            // A blank field is only noted and the loop goes on, so a field of the wrong type in a
            // later document is still found and logged as such.
            incomplete = incomplete || *blank;
        }
    }
    if (incomplete) {
        qCDebug(lcAppDataStore) << "Refusing to cache incomplete legal documents";
        return false;
    }
    // The first document's hash stands for the whole set. When it is missing the stored hash is
    // removed, so that an old hash is never left beside new texts.
    const QString hash = kept.first().toMap().value(QStringLiteral("hash")).toString().trimmed();
    const WriteResult r = m_prefs.apply(
        {{key(Setting::LegalDocuments), QString::fromUtf8(toJsonText(kept))},
         {key(Setting::LegalDocumentsHash), hash.isEmpty() ? std::nullopt : std::optional<PreferencesStore::Value>(hash)},
         {key(Setting::LegalDocumentsSyncedAt), QString::number(nowUtc().millisSinceEpoch())}});
    if (!r) {
        qCDebug(lcAppDataStore).noquote() << "Failed to save legal documents: " + r.error;
        return false;
    }
    return true;
}

std::optional<QVariantList> AppDataStore::loadLegalDocuments() const
{
    // The documents are read from the store on each call, so clearUserData has only keys to remove
    // for them.
    const auto text = m_prefs.getString(key(Setting::LegalDocuments));
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcAppDataStore).noquote() << "Failed to load legal documents: " + error.errorString();
        return std::nullopt;
    }
    if (!doc.isArray())
        return std::nullopt;
    QVariantList out;
    for (const QJsonValue &item : doc.array()) {
        // Elements that are not objects are skipped and the rest returned, unlike in readJsonList,
        // where one such element discards the list.
        if (item.isObject())
            out << item.toObject().toVariantMap();
    }
    return out;
}

WriteResult AppDataStore::clearUserData()
{
    // Every step runs even when an earlier write failed: stopping half-way would leave
    // the previous account's data to the next one. The first failure is reported.
    WriteResult first = WriteResult::success();
    auto track = [&first](const WriteResult &r) {
        // Once a failure is held, later ones no longer replace it.
        if (!r && first)
            first = r;
    };
    auto removeKeys = [&](std::initializer_list<Setting> settings) {
        QList<PreferencesStore::Change> changes;
        // A change without a value removes its key.
        for (Setting s : settings)
            changes.append({key(s), std::nullopt});
        track(m_prefs.apply(changes));
    };

    // The steps follow one pattern: reset the field, notify, then remove the key, so listeners
    // stop showing the old data before the store is touched.
    m_encodedConfig.reset();
    m_encodedConfigSavedAt.reset();
    notify();
    removeKeys({Setting::EncodedConfig, Setting::EncodedConfigSavedAt});

    m_serverList.reset();
    notify();
    removeKeys({Setting::ServerList});

    // These two reset their own fields and notify by themselves; only their write results need
    // collecting.
    track(setSelectedZone(std::nullopt));
    track(clearMembership());

    m_products.reset();
    notify();
    removeKeys({Setting::CachedProducts});

    m_bonuses.reset();
    notify();
    removeKeys({Setting::CachedBonuses});

    // load keeps no copy of these values, so removing the keys is enough.
    removeKeys({Setting::LegalDocuments, Setting::LegalDocumentsHash, Setting::LegalDocumentsSyncedAt});
    removeKeys({Setting::UserBonusStatus});

    m_referralRules.reset();
    notify();
    removeKeys({Setting::CachedReferralRules});

    m_supportTickets.reset();
    notify();
    removeKeys({Setting::CachedSupportTickets});

    removeKeys({Setting::TicketLastSeenAt});

    // The service logs are hidden again for the next account. Theme, language and route mode are
    // not touched: they stay as set for whoever signs in next.
    m_showServiceLogs = false;
    removeKeys({Setting::HasPurchasedProduct, Setting::ShowServiceLogs});
    notify();

    // The earnings and the network of an account are as private as its tickets: the
    // next account on this machine must not see them.
    m_downline.reset();
    notify();
    removeKeys({Setting::CachedDownlineData});

    m_commissionStats.reset();
    notify();
    removeKeys({Setting::CachedCommissionStats});

    m_commissionHistory.reset();
    notify();
    removeKeys({Setting::CachedCommissionHistory});

    m_referralStats.reset();
    notify();
    removeKeys({Setting::CachedReferralStats});

    // The owner goes last. If the process ends part-way, the stored owner still names the old
    // account, so claimUserData clears again when another one arrives; without an owner it would
    // take the remains for that account's own.
    m_userDataOwner.reset();
    removeKeys({Setting::UserDataOwner});

    return first;
}

QVariantList AppDataStore::openSettlements(const QString &account) const
{
    QVariantList records;
    if (account.isEmpty())
        return records;
    // Each account has its own key, the setting's name, a dot and the account. clearUserData
    // leaves these keys alone, so the records are there again when the account returns.
    const auto text = m_prefs.getString(key(Setting::OpenSettlements) + QLatin1Char('.') + account);
    if (!text)
        return records;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    // Text that is not a JSON array yields an empty array here, and so an empty list.
    for (const QJsonValue &record : doc.array()) {
        if (record.isObject())
            records.append(record.toObject().toVariantMap());
    }
    return records;
}

WriteResult AppDataStore::setOpenSettlements(const QString &account, const QVariantList &records)
{
    // Without an account the key would end in a bare dot and belong to nobody; openSettlements
    // refuses the same case by returning no records.
    if (account.isEmpty())
        return WriteResult::failure(QStringLiteral("No account"));
    const QString name = key(Setting::OpenSettlements) + QLatin1Char('.') + account;
    // An empty list removes the key, so accounts with nothing open leave no entry behind.
    if (records.isEmpty())
        return m_prefs.remove(name);
    return m_prefs.setString(name, QString::fromUtf8(toJsonText(records)));
}

// Returns true only when another account's data was dropped. With owner "a", claiming "b" clears
// the data, makes "b" the owner and returns true; claiming "b" again returns false at once.
bool AppDataStore::claimUserData(const QString &account)
{
    if (account.isEmpty() || m_userDataOwner == account)
        return false;
    // No owner yet: the data of a store written before owners were kept, or none.
    const bool another = m_userDataOwner && !m_userDataOwner->isEmpty();
    // Must run before the new owner is set, because clearUserData also resets the owner and
    // removes its key.
    if (another)
        clearUserData();
    m_userDataOwner = account;
    if (const WriteResult r = m_prefs.setString(key(Setting::UserDataOwner), account); !r)
        qCWarning(lcAppDataStore).noquote() << "Failed to persist the data's account: " + r.error;
    return another;
}
