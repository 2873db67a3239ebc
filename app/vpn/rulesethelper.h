#pragma once
// The local rule-set files the VPN core reads instead of downloading them at start:
// their names, the format check, seeding from the files shipped with the app, the
// remembered download URLs and the once-a-day refresh over HTTPS.
//
// A file stands only for the URL it came from: many publishers name different lists
// alike ("geoip/cn.srs", "geosite/cn.srs"), so the name alone would let one rule set
// route by another's list. Beside each file written here lies "<name>.origin" with that
// URL; a rule set goes local only on a valid file whose origin is its own URL.
//
// Everything here is process-wide (the rules folder is asked for once per process) and
// runs on the UI thread's event loop.

#include "json.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class PreferencesStore;

class RuleSetHelper
{
public:
    // Rule-set file name -> download URL, in the order the configuration lists them.
    using UrlMap = std::vector<std::pair<QString, QString>>;
    using DirSource = std::function<QCoro::Task<std::optional<QString>>()>;
    using PreferencesSource = std::function<PreferencesStore *()>;

    // Keys of the preferences store, without the app's storage prefix.
    static inline const QString kUrlsKey = QStringLiteral("ruleset_urls_json");
    static inline const QString kLastRefreshKey = QStringLiteral("ruleset_last_refresh_ms");
    static inline const QString kEtagKeyPrefix = QStringLiteral("ruleset_etag_");
    static constexpr qint64 kRefreshIntervalMs = 86'400'000;
    static constexpr std::chrono::seconds kConnectTimeout{15};
    static constexpr std::chrono::seconds kHeadTimeout{30};
    // A download that stalls after its head ends here; 32 MiB take seconds on any link.
    static constexpr std::chrono::seconds kBodyTimeout{120};
    // Rule-set files are a few hundred KiB; a larger answer is refused as it arrives.
    static constexpr qint64 kBodyLimit = 32 * 1024 * 1024;
    // Where the seed files live inside the app's resources.
    static inline const QString kAssetFolder = QStringLiteral(":/assets/rules");
    // The origin record beside a file: the UTF-8 bytes of its URL.
    static inline const QString kOriginSuffix = QStringLiteral(".origin");
    static constexpr qint64 kOriginLimit = 64 * 1024;

    // The configuration's rule sets of type "remote" with a valid local file from their
    // own URL become "local" with the path "rules/<name>". True when anything changed.
    static QCoro::Task<bool> rewriteRuleSets(Json &config);

    // Never fails; started ten minutes into a connection.
    static QCoro::Task<> refreshInBackground();
    static QCoro::Task<> refreshIfDue(UrlMap map);
    static QCoro::Task<> refreshRuleSets(UrlMap map);

    // The runner's rules folder, asked once per process; the first answer (none
    // included) holds until the process ends.
    static QCoro::Task<std::optional<QString>> ruleSetDir();
    // The folder joined with a file name by the platform's separator.
    static QString filePath(const QString &dir, const QString &name);

    static UrlMap collectUrls(const Json &config);
    static UrlMap loadUrlMap();
    static void saveUrlMap(const UrlMap &map);
    static const UrlMap &urlMap();
    static void setUrlMap(UrlMap map);

    // Later callers wait for the run in progress, whatever rule sets they pass. Only a
    // URL the shipped files were made for is seeded, and only where no valid file lies.
    static QCoro::Task<> ensureSeeded(QString dir, UrlMap sets);
    static QCoro::Task<> seedFromAssets(QString dir, UrlMap sets);

    // The URL the file of that name was written for; none without a readable record.
    static std::optional<QString> recordedOrigin(const QString &dir, const QString &name);
    static bool recordOrigin(const QString &dir, const QString &name, const QString &url);
    // The file is valid and holds url's list: its record names url, or it has no record
    // (written before records were kept) and is byte for byte the shipped file made for url.
    static bool standsFor(const QString &dir, const QString &name, const QString &url);
    static bool isAssetUrl(const QString &url);

    // The last path segment of the rule set's "url" when it ends in ".srs" and holds
    // no "/", "\" or "..": never a path outside the rules folder.
    static std::optional<QString> localFileName(const Json &ruleSet);
    static bool isValidRuleSetFile(const QString &path);
    // The core's compact rule-set format: "SRS" and at least one more byte.
    static bool hasMagic(const QByteArray &head);
    // Qt joins repeated response headers with commas; a comma outside quotes means the
    // answer carried more than one value.
    static bool hasSeveralValues(const QByteArray &header);

    // Seams: where the rules folder and the preferences come from. The defaults ask
    // the core channel and the store that ApiService opened.
    static void setDirSource(DirSource source);
    static void setPreferencesSource(PreferencesSource source);
    // Forgets the folder answer, the URL map, the run flags and the seams.
    static void resetForTests();
    static bool isRefreshRunning();
};
