#pragma once
// The app's persisted settings and caches. The in-memory copy is what everybody reads;
// the preferences store is read once at start (legal documents on demand) and written on
// every change. Listeners hear `changed()`; ApiClient follows `routeModeGlobalChanged`.

#include "async.h"
#include "preferences.h"
#include "settingslist.h"
#include "timeutil.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

struct AppLocale
{
    QString language;
    QString region; // empty when none
    friend bool operator==(const AppLocale &, const AppLocale &) = default;
};

// Splits at "_": the first part is the language, the second (when any) the region.
AppLocale parseLocaleTag(const QString &tag);
// Deprecated language and region subtags replaced by their preferred values (ICU's
// canonicalisation); "he" or "he_IL" form.
QString canonicalLocaleTag(const AppLocale &locale);

class AppDataStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppDataStore is created by the app root")
    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool hasThemePreference READ hasThemePreference NOTIFY changed)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY changed)
    Q_PROPERTY(QString localeTag READ localeTag NOTIFY changed)
    Q_PROPERTY(bool showServiceLogs READ showServiceLogs NOTIFY changed)
    Q_PROPERTY(int serviceLogTapCount READ serviceLogTapCount NOTIFY changed)
    Q_PROPERTY(bool routeModeGlobal READ routeModeGlobal NOTIFY changed)
    Q_PROPERTY(QString selectedZone READ selectedZoneText NOTIFY changed)

public:
    enum class ThemeMode { System, Light, Dark };
    Q_ENUM(ThemeMode)

    // What the store reads of the platform; tests replace each part.
    struct Platform
    {
        std::function<QVariantMap()> deviceDescriptor;  // default: readDeviceDescriptor()
        std::function<QString()> appVersion;            // default: the application version
        std::function<AppLocale()> platformLocale;      // default: the system locale
    };

    // Loads every key before it returns: `ready()` is complete from then on.
    explicit AppDataStore(PreferencesStore &prefs, QObject *parent = nullptr);
    AppDataStore(PreferencesStore &prefs, Platform platform, QObject *parent = nullptr);
    ~AppDataStore() override;

    SharedTask<> ready() const { return m_ready.future(); }

    // Reading
    ThemeMode themeMode() const { return m_themeMode; }
    bool hasThemePreference() const { return m_hasThemePreference; }
    std::optional<AppLocale> locale() const { return m_locale; }
    QString appVersion() const { return m_appVersion; }
    int serviceLogTapCount() const { return m_serviceLogTapCount; }
    bool showServiceLogs() const { return m_showServiceLogs; }
    bool routeModeGlobal() const { return m_routeModeGlobal; }
    std::optional<QVariantMap> deviceInfo() const { return m_deviceInfo; }
    std::optional<QString> encodedConfig() const { return m_encodedConfig; }
    std::optional<DateTime> encodedConfigSavedAt() const { return m_encodedConfigSavedAt; }
    std::optional<QVariantList> serverList() const { return m_serverList; }
    std::optional<QString> selectedZone() const { return m_selectedZone; }
    std::optional<QString> membershipExpiredAt() const { return m_membershipExpiredAt; }
    std::optional<QVariantMap> cachedMembership() const { return m_cachedMembership; }
    std::optional<QVariantList> products() const { return m_products; }
    std::optional<QVariantList> bonuses() const { return m_bonuses; }
    std::optional<QVariantMap> referralRules() const { return m_referralRules; }
    std::optional<QVariantMap> downline() const { return m_downline; }
    std::optional<QVariantMap> commissionStats() const { return m_commissionStats; }
    std::optional<QVariantList> commissionHistory() const { return m_commissionHistory; }
    std::optional<QVariantMap> referralStats() const { return m_referralStats; }
    std::optional<QVariantList> supportTickets() const { return m_supportTickets; }
    QMap<QString, QString> ticketLastSeen() const { return m_ticketLastSeen; }
    // The account the cleared-on-sign-out data was loaded for; none once it was cleared.
    std::optional<QString> userDataOwner() const { return m_userDataOwner; }

    bool hasCachedMembership() const { return m_cachedMembership.has_value(); }
    bool hasCachedProducts() const { return m_products && !m_products->isEmpty(); }
    bool hasCachedCommissionHistory() const { return m_commissionHistory && !m_commissionHistory->isEmpty(); }
    QString versionLabel() const;
    QString localeTag() const;
    bool isDarkMode(bool platformIsDark) const;
    bool isMembershipExpired() const;
    bool isEncodedConfigStale() const;
    std::optional<QVariantList> loadLegalDocuments() const;

    // Changing. Each gives the outcome of its write; the order of keep, notify and write
    // is each setter's own (see the .cpp).
    WriteResult setThemeMode(ThemeMode mode);
    WriteResult toggleTheme();
    WriteResult setAppLanguage(const std::optional<QString> &tag);
    // A failed write is logged, not passed on.
    void setRouteModeGlobal(bool global);
    WriteResult registerServiceLogTap();
    WriteResult setSelectedZone(const std::optional<QString> &zone);
    WriteResult setEncodedConfig(const QString &text);
    WriteResult setCachedMembership(const QVariantMap &membership);
    WriteResult clearMembership();
    WriteResult setServerList(const QVariantList &servers);
    WriteResult setCachedProducts(const QVariantList &products);
    WriteResult setCachedBonuses(const QVariantList &bonuses);
    WriteResult setCommissionHistory(const QVariantList &history);
    WriteResult setCachedSupportTickets(const QVariantList &tickets);
    WriteResult setReferralRules(const QVariantMap &rules);
    WriteResult setDownlineData(const QVariantMap &downline);
    WriteResult setCommissionStats(const QVariantMap &stats);
    WriteResult setReferralStats(const QVariantMap &stats);
    // Silent on every failure.
    void markTicketSeen(const QString &ticketId, const QString &time);
    // False (and a log line) when the documents are incomplete or the write failed.
    bool saveLegalDocuments(const QVariantList &documents);
    // Removes the signed-in account's data; the first failed write, if any, is given
    // back after every step has run.
    WriteResult clearUserData();
    // The signed-in account, by its identity: data another account left (a sign-in over
    // a guest, a session the service turned down) is cleared first, as a sign-out would.
    // True when it cleared; an empty identity changes nothing.
    bool claimUserData(const QString &account);
    // The records of an account's requests whose outcome its service records still
    // decide, each a map; kept per account (the key's last part), through sign-outs and
    // restarts, until the caller writes them empty or the account is deleted. Read
    // from the preferences store each time; a record that is no map is left out.
    QVariantList openSettlements(const QString &account) const;
    WriteResult setOpenSettlements(const QString &account, const QVariantList &records);

Q_SIGNALS:
    void changed();
    void routeModeGlobalChanged(bool global);

private:
    void load();
    QString selectedZoneText() const { return m_selectedZone.value_or(QString()); }
    WriteResult writeJson(Setting key, const QVariant &value);
    void notify() { Q_EMIT changed(); }

    PreferencesStore &m_prefs;
    Platform m_platform;

    ThemeMode m_themeMode = ThemeMode::System;
    bool m_hasThemePreference = false;
    std::optional<AppLocale> m_locale;
    QString m_appVersion;
    int m_serviceLogTapCount = 0;
    bool m_showServiceLogs = false;
    bool m_routeModeGlobal = false;
    Clock::TimerId m_tapTimer = 0;
    std::optional<QVariantMap> m_deviceInfo;
    Promise<> m_ready;
    std::optional<QString> m_encodedConfig;
    std::optional<DateTime> m_encodedConfigSavedAt;
    std::optional<QVariantList> m_serverList;
    std::optional<QString> m_selectedZone;
    std::optional<QString> m_membershipExpiredAt;
    std::optional<QVariantMap> m_cachedMembership;
    std::optional<QVariantList> m_products;
    std::optional<QVariantList> m_bonuses;
    std::optional<QVariantMap> m_referralRules;
    std::optional<QVariantMap> m_downline;
    std::optional<QVariantMap> m_commissionStats;
    std::optional<QVariantList> m_commissionHistory;
    std::optional<QVariantMap> m_referralStats;
    std::optional<QVariantList> m_supportTickets;
    QMap<QString, QString> m_ticketLastSeen;
    std::optional<QString> m_userDataOwner;
};
