/*
 * A single macro table is expanded twice, into the Setting ids and into a static array of their
 * specs. Both expansions walk the rows in the same order, so the number of an id is its index in
 * the array and spec() needs no search. key() and defaultFlag() build on spec(). The stored key
 * comes from the name column, not from the id: rows can be moved and ids renamed without touching
 * saved data, while a changed name no longer finds the value saved under the old one.
 */
#pragma once
// Every persisted setting of the app in one table: the key's name (stored under the
// prefix "ombrask.vantorel.v1."), its stored type, its value when absent, and whether
// the value is sensitive. Nothing logs a value; the flag says where that matters most.

#include <QLatin1String>
#include <QString>

// Json has no counterpart in PreferencesStore, whose values are a string or a string list. This
// header only records the type and does not check or convert a value by it.
enum class SettingType { Text, Int, Bool, StringList, Json };

//        id                      name                          type                     default           sensitive
#define VANTOREL_SETTINGS(X)                                                                                          \
    X(ThemeMode,               "theme_mode",                SettingType::Text,       "ThemeMode.system", false)   \
    X(HasThemePreference,      "has_theme_preference",      SettingType::Bool,       "false",            false)   \
    X(AppLanguage,             "app_language",              SettingType::Text,       "",                 false)   \
    X(ShowServiceLogs,         "show_service_logs",         SettingType::Bool,       "false",            false)   \
    X(RouteModeGlobal,         "route_mode_global",         SettingType::Bool,       "false",            false)   \
    X(SelectedZone,            "selected_zone",             SettingType::Text,       "",                 false)   \
    X(ServerList,              "server_list",               SettingType::Json,       "",                 false)   \
    X(EncodedConfig,           "encoded_config",            SettingType::Text,       "",                 true)    \
    X(EncodedConfigSavedAt,    "encoded_config_saved_at",   SettingType::Int,        "",                 false)   \
    X(CachedMembership,        "cached_membership",         SettingType::Json,       "",                 false)   \
    X(MembershipExpiredAt,     "membership_expired_at",     SettingType::Text,       "",                 false)   \
    X(CachedProducts,          "cached_products",           SettingType::Json,       "",                 false)   \
    X(CachedBonuses,           "cached_bonuses",            SettingType::Json,       "",                 false)   \
    X(CachedReferralRules,     "cached_referral_rules",     SettingType::Json,       "",                 false)   \
    X(CachedDownlineData,      "cached_downline_data",      SettingType::Json,       "",                 true)    \
    X(CachedCommissionStats,   "cached_commission_stats",   SettingType::Json,       "",                 true)    \
    X(CachedCommissionHistory, "cached_commission_history", SettingType::Json,       "",                 true)    \
    X(CachedReferralStats,     "cached_referral_stats",     SettingType::Json,       "",                 true)    \
    X(CachedSupportTickets,    "cached_support_tickets",    SettingType::Json,       "",                 true)    \
    X(SupportTicketLastSeen,   "support_ticket_last_seen",  SettingType::Json,       "{}",               false)   \
    X(LegalDocuments,          "legal_documents",           SettingType::Json,       "",                 false)   \
    X(LegalDocumentsHash,      "legal_documents_hash",      SettingType::Text,       "",                 false)   \
    X(LegalDocumentsSyncedAt,  "legal_documents_synced_at", SettingType::Int,        "",                 false)   \
    X(UserBonusStatus,         "user_bonus_status",         SettingType::Json,       "",                 false)   \
    X(HasPurchasedProduct,     "has_purchased_product",     SettingType::Bool,       "false",            false)   \
    X(TicketLastSeenAt,        "ticket_last_seen_at",       SettingType::Json,       "",                 false)   \
    X(UserDataOwner,           "user_data_owner",           SettingType::Text,       "",                 true)    \
    X(NoticePopupSeenIds,      "notice_popup_seen_ids",     SettingType::StringList, "",                 false)   \
    X(OpenSettlements,         "open_settlements",          SettingType::Json,       "",                 true)

enum class Setting {
// Keeps the first column and drops the rest. The enumerators count up from 0 in row order, so
// ThemeMode is 0 and HasThemePreference is 1. Inserting a row shifts the numbers after it, so they
// serve as indexes within one build and not as values to store.
#define VANTOREL_SETTING_ID(id, name, type, def, sensitive) id,
    VANTOREL_SETTINGS(VANTOREL_SETTING_ID)
#undef VANTOREL_SETTING_ID
};

// A table row without its id. Both pointers refer to string literals, so nothing has to be freed
// and a copy stays valid for the whole run.
struct SettingSpec
{
    // Without the prefix, which Settings::key() puts in front.
    const char *name;
    SettingType type;
    const char *defaultValue; // in the stored text form; "" means absent
    bool sensitive;
};

namespace Settings {

// Part of each stored key: a different prefix would leave the values saved so far unread.
inline constexpr QLatin1String kPrefix{"ombrask.vantorel.v1."};

// The reference points into a static array and stays valid for the process. As the function is
// inline, all translation units share that one array.
inline const SettingSpec &spec(Setting s)
{
    // The braces fill SettingSpec by position, so its field order must match the order in the row
    // macro.
    static const SettingSpec table[] = {
#define VANTOREL_SETTING_SPEC(id, name, type, def, sensitive) {name, type, def, sensitive},
        VANTOREL_SETTINGS(VANTOREL_SETTING_SPEC)
#undef VANTOREL_SETTING_SPEC
    };
    // There is no bounds check, so s must be a listed enumerator: AppLanguage is 2 and picks the
    // third row.
    return table[int(s)];
}

// The value a flag takes while its key is absent.
inline bool defaultFlag(Setting s)
{
    return QLatin1String(spec(s).defaultValue) == QLatin1String("true");
}

// The full stored key, prefix included.
inline QString key(Setting s)
{
    return kPrefix + QLatin1String(spec(s).name);
}

} // namespace Settings
