/*
 * Checks a settings store that keeps its values in memory, announces changes by signal and writes
 * them to a key-value backend. Most tests seed the in-memory backend first, then build the store,
 * because the stored values are read during construction; after that they call setters and compare
 * getters, signals and the backend's write log. Time comes from a virtual clock that the tests
 * move by hand, so limits are checked to the microsecond without waiting. One test uses a real
 * file instead, to show that values outlive the store.
 */
#include "appdatastore.h"
#include "settingslist.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace std::chrono_literals;
using ThemeMode = AppDataStore::ThemeMode;

namespace {

// 2026-01-01T00:00:00Z, the virtual clock's start.
constexpr qint64 kStart = 1767225600000000LL;

// Adds the store's own key prefix, so seeds, lookups and expected log entries such as "set:" +
// k("theme_mode") name the same key the store uses.
QString k(const char *name)
{
    return Settings::kPrefix + QLatin1String(name);
}

// Fixed answers in place of the real device. Several tests rely on them: the locale has the old
// language code iw, which must come out as he_IL, and version 1.8.26 must come out as v1.8.26.
AppDataStore::Platform fakePlatform()
{
    AppDataStore::Platform p;
    p.deviceDescriptor = [] { return QVariantMap{{"name", "Test"}, {"serial", "s"}, {"system", "linux 12"}}; };
    p.appVersion = [] { return QStringLiteral("1.8.26"); };
    p.platformLocale = [] { return AppLocale{"iw", "IL"}; };
    return p;
}

// Records, for every notification, how many writes had reached the store before it:
// "notify@0" first and a write after it means keep, notify, then write.
struct Recorder
{
    // The lambda captures this and the connection has no context object, so the recorder has to be
    // alive whenever the store emits changed.
    Recorder(AppDataStore &store, InMemoryPreferencesStore &prefs) : prefs(prefs)
    {
        // The number is taken while the signal is being delivered, so it counts just the writes
        // logged up to that moment. this->prefs names the member, not the constructor parameter of
        // the same name.
        QObject::connect(&store, &AppDataStore::changed, [this] { events << QStringLiteral("notify@%1").arg(this->prefs.writeLog().size()); });
    }
    // Lists the notifications first and the writes after them, whatever their real order; the
    // order is read from the number. "notify@1" followed by one write means that the write came
    // before the signal.
    QStringList timeline() const
    {
        QStringList out = events;
        out << prefs.writeLog();
        return out;
    }
    InMemoryPreferencesStore &prefs;
    QStringList events;
};

// Without a third argument the map has no hash key at all, which is how the tests ask for a
// document whose hash is missing rather than empty.
QVariantMap doc(const QVariant &agreement, const QVariant &policy, const QVariant &hash = QVariant())
{
    QVariantMap m{{"user_agreement", agreement}, {"privacy_policy", policy}};
    if (hash.isValid())
        m.insert("hash", hash);
    return m;
}

} // namespace

// QtTest runs each private slot as a test, feeds it the rows of the slot with the same name plus
// _data, and treats initTestCase, init and cleanup as hooks. Rows are independent, because init()
// replaces both the clock and the backend before every one of them.
class TestAppDataStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Fixes the time zone for the whole run before any store exists. The zone-less expiry rows
    // count on Berlin being one hour ahead of UTC in January; with the machine's own zone their
    // result would vary.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read the changed TZ variable.
        tzset();
    }
    // The clock is installed before a test builds its store, so each saved time starts from
    // kStart. The new backend has no keys and an empty write log.
    void init()
    {
        m_clock = std::make_unique<VirtualClock>(kStart);
        setAppClock(m_clock.get());
        m_prefs = std::make_unique<InMemoryPreferencesStore>();
    }
    void cleanup()
    {
        // The application clock is a raw pointer to an object owned here, so it is taken out
        // before that object is destroyed.
        setAppClock(nullptr);
        m_clock.reset();
    }

    // A stored theme counts only when the preference flag is "true" as well. With the flag missing
    // or "false", even a readable ThemeMode.dark gives System, and so does an unknown name with
    // the flag set.
    void themeAtStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("preference"); // "" = missing
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light honoured") << "ThemeMode.light" << "true" << ThemeMode::Light;
        QTest::newRow("dark honoured") << "ThemeMode.dark" << "true" << ThemeMode::Dark;
        QTest::newRow("unknown is system") << "ThemeMode.sepia" << "true" << ThemeMode::System;
        QTest::newRow("no preference flag") << "ThemeMode.light" << "" << ThemeMode::System;
        QTest::newRow("preference false") << "ThemeMode.dark" << "false" << ThemeMode::System;
    }
    void themeAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(QString, preference);
        QFETCH(ThemeMode, mode);
        m_prefs->seed(k("theme_mode"), stored);
        if (!preference.isEmpty())
            m_prefs->seed(k("has_theme_preference"), preference);
        AppDataStore store(*m_prefs, fakePlatform());
        // Loading must be finished when the constructor returns, as no event loop has run by this
        // point. The other tests read getters straight after construction and depend on it.
        QVERIFY(store.ready().isDone());
        QCOMPARE(store.themeMode(), mode);
    }

    // Loads good and damaged entries together: a damaged one has to end up empty by itself,
    // without an error and without stopping the entries beside it from loading.
    void cachedValuesAtStart()
    {
        m_prefs->seed(k("server_list"), QString(R"([{"id":1},{"id":2}])"));
        m_prefs->seed(k("cached_products"), QString(R"({"not":"a list"})"));
        m_prefs->seed(k("cached_bonuses"), QString(R"([{"id":1}, 3])"));
        m_prefs->seed(k("cached_membership"), QString(R"({"expired_at":"2026-02-01T00:00:00Z"})"));
        m_prefs->seed(k("cached_referral_rules"), QString("{broken"));
        m_prefs->seed(k("cached_support_tickets"), QString(""));
        m_prefs->seed(k("encoded_config"), QString("cfg"));
        // This key holds milliseconds while the store reports microseconds, so 1767225600123 must
        // come back as 1767225600123000.
        m_prefs->seed(k("encoded_config_saved_at"), QString("1767225600123"));
        // Ticket 8 has a number where a text is expected. The entry is not dropped; it is read as
        // the text "5".
        m_prefs->seed(k("support_ticket_last_seen"), QString(R"({"7":"2026-01-01T00:00:00Z","8":5})"));
        m_prefs->seed(k("route_mode_global"), QString("true"));
        m_prefs->seed(k("app_language"), QString("zh_SG"));

        AppDataStore store(*m_prefs, fakePlatform());
        QCOMPARE(store.serverList()->size(), 2);
        QVERIFY(!store.products());          // wrong shape
        QVERIFY(!store.bonuses());           // an element that is no map
        QVERIFY(!store.referralRules());     // not JSON
        QVERIFY(!store.supportTickets());    // empty text
        QVERIFY(store.hasCachedMembership());
        QCOMPARE(store.encodedConfigSavedAt()->microsSinceEpoch(), 1767225600123000LL);
        QVERIFY(store.encodedConfigSavedAt()->isUtc());
        QCOMPARE(store.ticketLastSeen().value("8"), QStringLiteral("5"));
        QVERIFY(store.routeModeGlobal());
        QCOMPARE(store.localeTag(), QStringLiteral("zh_SG"));
        QCOMPARE(store.versionLabel(), QStringLiteral("v1.8.26"));
        QCOMPARE(store.deviceInfo()->value("system"), QVariant("linux 12"));
    }

    // Old codes are replaced for language and region separately: iw_IL becomes he_IL with its
    // region kept, my_BU becomes my_MM with its language kept. Parts after the region are dropped,
    // so sr_RS_latin gives sr_RS.
    void localeTags_data()
    {
        QTest::addColumn<QString>("stored"); // "" = none chosen
        QTest::addColumn<QString>("tag");
        QTest::newRow("language and region") << "zh_SG" << "zh_SG";
        QTest::newRow("language alone") << "en" << "en";
        QTest::newRow("extra parts ignored") << "sr_RS_latin" << "sr_RS";
        QTest::newRow("deprecated language") << "iw_IL" << "he_IL";
        QTest::newRow("deprecated in") << "in" << "id";
        QTest::newRow("deprecated region BU") << "my_BU" << "my_MM";
        QTest::newRow("deprecated region DD") << "de_DD" << "de_DE";
        QTest::newRow("none: platform locale, canonical") << "" << "he_IL";
    }
    void localeTags()
    {
        QFETCH(QString, stored);
        QFETCH(QString, tag);
        // With nothing seeded the store falls back to the platform locale, iw and IL, and has to
        // apply the same replacement to it.
        if (!stored.isEmpty())
            m_prefs->seed(k("app_language"), stored);
        AppDataStore store(*m_prefs, fakePlatform());
        QCOMPARE(store.localeTag(), tag);
    }

    // Which comes first, the notification or the write, for each setter.
    void keepNotifyWriteOrder_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("timeline");
        // The signal goes out while the log is still empty, so listeners see the new theme before
        // it is stored. Both keys are written as one batch, which the log shows as a single entry
        // joined by a comma.
        QTest::newRow("theme") << "theme" << QStringList{"notify@0", "set:" + k("theme_mode") + ",set:" + k("has_theme_preference")};
        // Here one write is already logged when the signal arrives. This order is what lets a
        // failed language write leave the old choice in place, as failingWrite checks.
        QTest::newRow("language writes first") << "language" << QStringList{"notify@1", "set:" + k("app_language")};
        // The removal is logged although no language was ever stored in this row.
        QTest::newRow("language none removes") << "language-none" << QStringList{"notify@1", "remove:" + k("app_language")};
        QTest::newRow("route mode") << "route" << QStringList{"notify@0", "set:" + k("route_mode_global")};
        QTest::newRow("zone") << "zone" << QStringList{"notify@0", "set:" + k("selected_zone")};
        QTest::newRow("zone none removes") << "zone-none" << QStringList{"notify@0", "remove:" + k("selected_zone")};
        QTest::newRow("config") << "config" << QStringList{"notify@0", "set:" + k("encoded_config") + ",set:" + k("encoded_config_saved_at")};
        // The expiry is taken out of the membership map and written to a key of its own in the
        // same batch.
        QTest::newRow("membership") << "membership" << QStringList{"notify@0", "set:" + k("cached_membership") + ",set:" + k("membership_expired_at")};
        QTest::newRow("clear membership") << "clear-membership" << QStringList{"notify@0", "remove:" + k("cached_membership") + ",remove:" + k("membership_expired_at")};
        QTest::newRow("products") << "products" << QStringList{"notify@0", "set:" + k("cached_products")};
        QTest::newRow("downline") << "downline" << QStringList{"notify@0", "set:" + k("cached_downline_data")};
        QTest::newRow("ticket seen") << "ticket" << QStringList{"notify@0", "set:" + k("support_ticket_last_seen")};
        // No signal at all. The document in this row has no hash, so the stored hash key is
        // removed in the same batch instead of being left from an earlier save.
        QTest::newRow("legal documents are silent") << "legal" << QStringList{"set:" + k("legal_documents") + ",remove:" + k("legal_documents_hash") + ",set:" + k("legal_documents_synced_at")};
    }
    void keepNotifyWriteOrder()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, timeline);
        AppDataStore store(*m_prefs, fakePlatform());
        // Attached after construction, so the timeline holds only what the chosen setter causes.
        Recorder rec(store, *m_prefs);
        if (action == "theme")
            QVERIFY(store.setThemeMode(ThemeMode::Dark));
        else if (action == "language")
            QVERIFY(store.setAppLanguage(QStringLiteral("de")));
        else if (action == "language-none")
            QVERIFY(store.setAppLanguage(std::nullopt));
        else if (action == "route")
            store.setRouteModeGlobal(true);
        else if (action == "zone")
            QVERIFY(store.setSelectedZone(QStringLiteral("jp")));
        else if (action == "zone-none")
            QVERIFY(store.setSelectedZone(std::nullopt));
        else if (action == "config")
            QVERIFY(store.setEncodedConfig(QStringLiteral("cfg")));
        else if (action == "membership")
            QVERIFY(store.setCachedMembership({{"expired_at", "2026-02-01T00:00:00Z"}}));
        else if (action == "clear-membership")
            QVERIFY(store.clearMembership());
        else if (action == "products")
            QVERIFY(store.setCachedProducts({QVariantMap{{"id", 1}}}));
        else if (action == "downline")
            QVERIFY(store.setDownlineData({{"total", 3}}));
        else if (action == "ticket")
            store.markTicketSeen("7", "2026-01-01T00:00:00Z");
        else if (action == "legal")
            QVERIFY(store.saveLegalDocuments({doc("terms", "policy")}));
        // An action name without a branch above would leave the timeline empty and fail here,
        // since each row expects at least one entry.
        QCOMPARE(rec.timeline(), timeline);
    }

    // A write that fails: what memory and the listeners see, setter by setter.
    void failingWrite_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<bool>("notified");
        QTest::addColumn<bool>("memoryChanged");
        // The columns are separate facts: reported means the setter returned a failure, notified
        // means changed was emitted, and memoryChanged means the getter shows the new value. The
        // theme is true in all three, because it is kept and announced before the write is tried.
        QTest::newRow("theme keeps the change") << "theme" << true << true << true;
        QTest::newRow("language keeps the old choice") << "language" << true << false << false;
        QTest::newRow("unlock stays, silently") << "unlock" << true << false << true;
        // This setter's result is not read, so the failure shows only in the debug message
        // expected below. The false in reported then checks a default WriteResult, which has to
        // count as ok.
        QTest::newRow("route mode only logs") << "route" << false << true << true;
        QTest::newRow("cache keeps the change") << "zone" << true << true << true;
    }
    void failingWrite()
    {
        QFETCH(QString, action);
        QFETCH(bool, reported);
        QFETCH(bool, notified);
        QFETCH(bool, memoryChanged);
        AppDataStore store(*m_prefs, fakePlatform());
        // Four taps go in while writes still work, so the fifth one, which unlocks the service
        // logs, is the tap whose write fails.
        for (int i = 0; action == "unlock" && i < 4; ++i)
            store.registerServiceLogTap();
        m_prefs->setFailWrites(true);
        // Created after the four preparing taps, so it counts the signals of the failing call
        // alone.
        QSignalSpy spy(&store, &AppDataStore::changed);
        WriteResult r;
        bool changed = false;
        if (action == "theme") {
            r = store.setThemeMode(ThemeMode::Light);
            changed = store.themeMode() == ThemeMode::Light;
        } else if (action == "language") {
            r = store.setAppLanguage(QStringLiteral("fr"));
            // No language was chosen before, so keeping the old choice means that locale() is
            // still empty.
            changed = store.locale().has_value();
        } else if (action == "unlock") {
            r = store.registerServiceLogTap();
            changed = store.showServiceLogs();
        } else if (action == "route") {
            // Has to be registered before the call that logs. QtTest also fails the test if the
            // message never arrives, so this line checks the logging too.
            QTest::ignoreMessage(QtDebugMsg, "Failed to persist route mode: simulated write failure");
            store.setRouteModeGlobal(true);
            changed = store.routeModeGlobal();
        } else if (action == "zone") {
            r = store.setSelectedZone(QStringLiteral("us"));
            changed = store.selectedZone() == QStringLiteral("us");
        }
        QCOMPARE(!r.ok, reported);
        QCOMPARE(spy.size() > 0, notified);
        QCOMPARE(changed, memoryChanged);
    }

    // The dedicated signal fires only on a real change. The seeded true makes the first call a
    // repeat, so the single signal must come from the second call and carry false, the new value.
    void routeModeReachesTheApiClientSubscription()
    {
        m_prefs->seed(k("route_mode_global"), QString("true"));
        AppDataStore store(*m_prefs, fakePlatform());
        QSignalSpy spy(&store, &AppDataStore::routeModeGlobalChanged);
        store.setRouteModeGlobal(true); // unchanged: nothing
        store.setRouteModeGlobal(false);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
    }

    // In System mode isDarkMode() follows its argument; with a chosen theme the argument no longer
    // matters, so false still gives true after the first toggle. Toggling goes from System to Dark
    // and then to Light, and it sets the preference flag.
    void toggleThemeFromSystemGoesDark()
    {
        AppDataStore store(*m_prefs, fakePlatform());
        QVERIFY(!store.isDarkMode(false));
        QVERIFY(store.isDarkMode(true));
        store.toggleTheme();
        QCOMPARE(store.themeMode(), ThemeMode::Dark);
        QVERIFY(store.isDarkMode(false));
        store.toggleTheme();
        QCOMPARE(store.themeMode(), ThemeMode::Light);
        QVERIFY(store.hasThemePreference());
        // Saved in the same ThemeMode.name form that themeAtStart seeds; if the two forms
        // differed, the choice would be lost at the next start.
        QCOMPARE(m_prefs->getString(k("theme_mode")), QStringLiteral("ThemeMode.light"));
    }

    // Five taps unlock the service logs when each follows the last by less than two seconds. A gap
    // of 1999 ms still counts; a gap of 2000 ms starts over, so four taps, that pause and one more
    // give a count of 1.
    void serviceLogUnlock_data()
    {
        QTest::addColumn<QList<int>>("gapsMs"); // pause before each tap after the first
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("five quick taps") << QList<int>{1999, 1999, 1999, 1999} << 5 << true;
        QTest::newRow("four, a pause, one more") << QList<int>{100, 100, 100, 2000} << 1 << false;
        QTest::newRow("four taps") << QList<int>{100, 100, 100} << 4 << false;
    }
    void serviceLogUnlock()
    {
        QFETCH(QList<int>, gapsMs);
        QFETCH(int, count);
        QFETCH(bool, unlocked);
        AppDataStore store(*m_prefs, fakePlatform());
        QSignalSpy spy(&store, &AppDataStore::changed);
        // The first tap has no pause before it, so a row with four gaps makes five taps.
        store.registerServiceLogTap();
        for (int gap : gapsMs) {
            m_clock->advance(std::chrono::milliseconds(gap));
            store.registerServiceLogTap();
        }
        QCOMPARE(store.serviceLogTapCount(), count);
        QCOMPARE(store.showServiceLogs(), unlocked);
        // The key does not exist until the unlock, so a missing value is read as false.
        QCOMPARE(m_prefs->getBool(k("show_service_logs")).value_or(false), unlocked);
        // Only the unlocking tap may notify; the taps that just raise the count are silent.
        QCOMPARE(spy.size(), unlocked ? 1 : 0);
        if (unlocked) {
            // The count stays at five for the run; no timer is left to reset it.
            store.registerServiceLogTap();
            // Five seconds is well past the two-second limit, yet the count must not fall back,
            // and the sixth tap must not have raised it.
            m_clock->advance(5s);
            QCOMPARE(store.serviceLogTapCount(), 5);
        }
    }

    // Saving the same text again must not make it look newer. An hour later the saved time is
    // unchanged and the log shows a write of the text alone; only a different text takes the new
    // time.
    void sameConfigKeepsItsSavedTime()
    {
        AppDataStore store(*m_prefs, fakePlatform());
        store.setEncodedConfig("cfg");
        const DateTime saved = *store.encodedConfigSavedAt();
        m_clock->advance(1h);
        // Drops the entries of the first save, so the comparison below sees the repeated save
        // alone.
        m_prefs->clearWriteLog();
        store.setEncodedConfig("cfg");
        QCOMPARE(*store.encodedConfigSavedAt(), saved);
        QCOMPARE(m_prefs->writeLog(), QStringList{"set:" + k("encoded_config")});
        store.setEncodedConfig("other");
        // One hour is 3600000000 microseconds. The stored copy is in milliseconds, hence the
        // division by 1000 in the next check.
        QCOMPARE(store.encodedConfigSavedAt()->microsSinceEpoch(), kStart + 3600000000LL);
        QCOMPARE(m_prefs->getInt(k("encoded_config_saved_at")), (kStart + 3600000000LL) / 1000);
    }

    // A text loaded without its saved time counts as stale. Setting the same text again then has
    // no earlier time to keep, so unlike in the test above it gets the current one and writes it.
    void restartWithoutSavedTimeGivesAFreshOne()
    {
        m_prefs->seed(k("encoded_config"), QString("cfg"));
        AppDataStore store(*m_prefs, fakePlatform());
        QVERIFY(store.isEncodedConfigStale());
        store.setEncodedConfig("cfg");
        QCOMPARE(store.encodedConfigSavedAt()->microsSinceEpoch(), kStart);
        QVERIFY(m_prefs->contains(k("encoded_config_saved_at")));
    }

    // A config exactly 24 hours old is still fresh, and one microsecond more makes it stale.
    // Having no config counts as stale from the start.
    void stalenessBoundary()
    {
        AppDataStore store(*m_prefs, fakePlatform());
        QVERIFY(store.isEncodedConfigStale());
        store.setEncodedConfig("cfg");
        m_clock->advance(24h);
        QVERIFY(!store.isEncodedConfigStale());
        m_clock->advance(1us);
        QVERIFY(store.isEncodedConfigStale());
        // An empty text is stale at once, even though it was set at the current instant.
        store.setEncodedConfig("");
        QVERIFY(store.isEncodedConfigStale());
    }

    // A membership is expired once the clock is past the expiry, not at it. A missing, empty or
    // unreadable expiry counts as expired, so bad data never extends a membership.
    void membershipExpiry_data()
    {
        QTest::addColumn<QString>("expiry"); // "-" = none
        QTest::addColumn<qint64>("nowOffsetMicros");
        QTest::addColumn<bool>("expired");
        QTest::newRow("none") << "-" << 0LL << true;
        QTest::newRow("empty") << "" << 0LL << true;
        QTest::newRow("unreadable") << "next year" << 0LL << true;
        QTest::newRow("utc instant: equal is not expired") << "2026-01-01T00:00:00Z" << 0LL << false;
        QTest::newRow("utc instant: a microsecond after") << "2026-01-01T00:00:00Z" << 1LL << true;
        // Berlin is one hour ahead in winter: local 01:00 is 00:00 UTC.
        QTest::newRow("zone-less is local: at the instant") << "2026-01-01T01:00:00" << 0LL << false;
        QTest::newRow("zone-less is local: after it") << "2026-01-01T01:00:00" << 1LL << true;
        // Local 01:00:01 is 1000000 microseconds after the clock's start, so at 999999 there is
        // still one microsecond left.
        QTest::newRow("zone-less is local: not yet") << "2026-01-01T01:00:01" << 999999LL << false;
    }
    void membershipExpiry()
    {
        QFETCH(QString, expiry);
        QFETCH(qint64, nowOffsetMicros);
        QFETCH(bool, expired);
        if (expiry != "-")
            m_prefs->seed(k("membership_expired_at"), expiry);
        AppDataStore store(*m_prefs, fakePlatform());
        // The clock moves after the store was built, so expiry has to be worked out at the call
        // and not once while loading.
        m_clock->advance(std::chrono::microseconds(nowOffsetMicros));
        QCOMPARE(store.isMembershipExpired(), expired);
    }

    // A new map without expired_at, or with an empty one, replaces the membership but leaves the
    // known expiry alone. Only clearMembership() removes it, and from then on the membership
    // counts as expired.
    void membershipWithoutExpiryKeepsThePreviousOne()
    {
        AppDataStore store(*m_prefs, fakePlatform());
        store.setCachedMembership({{"expired_at", "2026-03-01T00:00:00Z"}});
        m_prefs->clearWriteLog();
        store.setCachedMembership({{"plan", "basic"}});
        store.setCachedMembership({{"expired_at", ""}});
        QCOMPARE(store.membershipExpiredAt(), QStringLiteral("2026-03-01T00:00:00Z"));
        // The previous expiry is written again with each map.
        QCOMPARE(m_prefs->writeLog().size(), 2);
        QVERIFY(m_prefs->writeLog().at(0).contains(k("membership_expired_at")));
        store.clearMembership();
        QVERIFY(!store.membershipExpiredAt());
        QVERIFY(store.isMembershipExpired());
    }

    // Each row is a second mark on top of 10:00:00Z for ticket 7. Only a strictly later time
    // replaces it, and one microsecond is enough.
    void ticketTimesOnlyMoveForward_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("kept");
        QTest::newRow("later") << "7" << "2024-03-01T10:00:00.000001Z" << "2024-03-01T10:00:00.000001Z";
        QTest::newRow("equal, other spelling") << "7" << "2024-03-01T10:00:00" << "2024-03-01T10:00:00Z";
        QTest::newRow("earlier") << "7" << "2024-03-01T09:00:00Z" << "2024-03-01T10:00:00Z";
        // As an instant this is 11:00 UTC, later than the stored 10:00, but a time with a numeric
        // offset is not read and so changes nothing.
        QTest::newRow("offset does not parse") << "7" << "2024-03-01T12:00:00+01:00" << "2024-03-01T10:00:00Z";
        QTest::newRow("empty time") << "7" << "" << "2024-03-01T10:00:00Z";
        QTest::newRow("empty id") << "" << "2024-03-02T10:00:00Z" << "2024-03-01T10:00:00Z";
    }
    void ticketTimesOnlyMoveForward()
    {
        QFETCH(QString, id);
        QFETCH(QString, time);
        QFETCH(QString, kept);
        AppDataStore store(*m_prefs, fakePlatform());
        store.markTicketSeen("7", "2024-03-01T10:00:00Z");
        // Created after the first mark, so only the second call is counted.
        QSignalSpy spy(&store, &AppDataStore::changed);
        store.markTicketSeen(id, time);
        QCOMPARE(store.ticketLastSeen().value("7"), kept);
        // kept equals time just in the row where the second mark was accepted, so the rows need no
        // extra column for the signal.
        QCOMPARE(spy.size(), kept == time ? 1 : 0);
        // An empty ticket id must not create a second entry.
        QCOMPARE(store.ticketLastSeen().size(), 1);
    }

    // Saving is all or nothing: each map needs both texts, and one blank or missing text refuses
    // the whole list. Entries that are no maps are dropped, but a list left with no map is
    // refused. The hash comes from the first document and is trimmed, so " h1 " is stored as h1.
    void legalDocumentRules_data()
    {
        QTest::addColumn<QVariantList>("documents");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("hash"); // "-" = key absent
        QTest::newRow("empty list") << QVariantList{} << false << "-";
        QTest::newRow("no maps at all") << QVariantList{1, "x"} << false << "-";
        QTest::newRow("blank policy") << QVariantList{doc("terms", " \n\t")} << false << "-";
        QTest::newRow("missing agreement") << QVariantList{QVariantMap{{"privacy_policy", "p"}}} << false << "-";
        QTest::newRow("one incomplete of two") << QVariantList{doc("t", "p"), doc("t", "")} << false << "-";
        QTest::newRow("agreement not a text") << QVariantList{doc(42, "p")} << false << "-";
        QTest::newRow("complete, first hash trimmed") << QVariantList{doc("t", "p", " h1 "), doc("t2", "p2", "h2")} << true << "h1";
        QTest::newRow("complete, hash missing") << QVariantList{doc("t", "p")} << true << "-";
        QTest::newRow("non-maps dropped") << QVariantList{7, doc("t", "p", "h")} << true << "h";
    }
    void legalDocumentRules()
    {
        QFETCH(QVariantList, documents);
        QFETCH(bool, saved);
        QFETCH(QString, hash);
        // Shows that saving documents without a hash removes the old one: that row expects the key
        // to be gone, not to hold "stale". Seeding does not appear in the write log, which the
        // refused rows need to find empty.
        m_prefs->seed(k("legal_documents_hash"), QString("stale"));
        AppDataStore store(*m_prefs, fakePlatform());
        // Chooses which message to expect. Only the row with the number 42 as its agreement gets
        // the type message; where the agreement is missing the value has no type, so that row
        // takes the general refusal. The empty check must come first, as first() needs an element.
        if (!saved && !documents.isEmpty() && documents.first().typeId() == QMetaType::QVariantMap
            && documents.first().toMap().value("user_agreement").typeId() == QMetaType::Int)
            QTest::ignoreMessage(QtDebugMsg, "Failed to save legal documents: user_agreement is not a text");
        else if (!saved)
            QTest::ignoreMessage(QtDebugMsg, "Refusing to cache incomplete legal documents");
        QCOMPARE(store.saveLegalDocuments(documents), saved);
        if (!saved) {
            // A refusal has to happen before anything is written, so documents saved earlier would
            // stay as they were.
            QVERIFY(m_prefs->writeLog().isEmpty());
            QVERIFY(!store.loadLegalDocuments());
            return;
        }
        QCOMPARE(m_prefs->getString(k("legal_documents_hash")).value_or("-"), hash);
        QCOMPARE(m_prefs->getInt(k("legal_documents_synced_at")), kStart / 1000);
        const auto loaded = store.loadLegalDocuments();
        QVERIFY(loaded);
        // The stored list is shorter by one when the first entry is no map: {7, document} loads as
        // 2 - 1 = 1. This works only while a saved row has at most one such entry, placed first.
        QCOMPARE(loaded->size(), documents.size() - (documents.first().typeId() == QMetaType::QVariantMap ? 0 : 1));
        QCOMPARE(loaded->first().toMap().value("user_agreement"), QVariant("t"));
    }

    // Reading back checks the shape alone: {"a":1} is returned although it has neither legal text,
    // since completeness is checked when saving.
    void legalDocumentsReadBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("count"); // -1 = none
        QTest::newRow("missing") << "-" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("object, not array") << R"({"a":1})" << -1;
        QTest::newRow("maps kept, others skipped") << R"([{"a":1}, 2, {"b":2}])" << 2;
    }
    void legalDocumentsReadBack()
    {
        QFETCH(QString, stored);
        QFETCH(int, count);
        if (stored != "-")
            m_prefs->seed(k("legal_documents"), stored);
        AppDataStore store(*m_prefs, fakePlatform());
        const auto docs = store.loadLegalDocuments();
        // Turns no result into -1, so it cannot pass for an empty list, which would give 0.
        QCOMPARE(docs ? int(docs->size()) : -1, count);
    }

    // Fills the store with device-wide choices and account data, clears it, then checks the
    // signals, the exact set of keys left and the values in memory. A new account field belongs in
    // the setup here, or forgetting to clear it goes unnoticed.
    void clearUserDataKeepsOnlyTheDeviceWideChoices()
    {
        AppDataStore store(*m_prefs, fakePlatform());
        store.setThemeMode(ThemeMode::Dark);
        store.setAppLanguage(QStringLiteral("de"));
        store.setRouteModeGlobal(true);
        store.setEncodedConfig("cfg");
        store.setServerList({QVariantMap{{"id", 1}}});
        store.setSelectedZone(QStringLiteral("jp"));
        store.setCachedMembership({{"expired_at", "2026-02-01T00:00:00Z"}});
        store.setCachedProducts({QVariantMap{{"id", 1}}});
        store.setCachedBonuses({QVariantMap{{"id", 1}}});
        store.setReferralRules({{"r", 1}});
        store.setDownlineData({{"d", 1}});
        store.setCommissionStats({{"c", 1}});
        store.setCommissionHistory({QVariantMap{{"h", 1}}});
        store.setReferralStats({{"s", 1}});
        store.setCachedSupportTickets({QVariantMap{{"id", 1}}});
        store.markTicketSeen("7", "2026-01-01T00:00:00Z");
        store.saveLegalDocuments({doc("t", "p", "h")});
        // The clock stands still between these taps, so all five count together and unlock the
        // service logs.
        for (int i = 0; i < 5; ++i)
            store.registerServiceLogTap();
        // Seeded after construction, so the store has not loaded them and the first three must be
        // removed by key alone. auth_token is in the list of keys that have to stay.
        for (const char *extra : {"user_bonus_status", "has_purchased_product", "ticket_last_seen_at", "auth_token"})
            m_prefs->seed(k(extra), QString("x"));

        QSignalSpy spy(&store, &AppDataStore::changed);
        QVERIFY(store.clearUserData());
        // Thirteen groups of account data were filled above, with the config and its time as one
        // and the membership and its expiry as one. The legal documents are left out, since saving
        // them sends no signal either.
        QCOMPARE(spy.size(), 13); // one per step that holds a field

        QStringList left = m_prefs->keys();
        left.sort();
        // The whole key set is compared, so a key left behind fails the test just as a wrongly
        // removed one does. Both lists are sorted to make the backend's key order irrelevant.
        QStringList kept{k("theme_mode"), k("has_theme_preference"), k("app_language"), k("route_mode_global"),
                         k("support_ticket_last_seen"), k("auth_token")};
        kept.sort();
        QCOMPARE(left, kept);
        QCOMPARE(store.themeMode(), ThemeMode::Dark);
        QCOMPARE(store.localeTag(), QStringLiteral("de"));
        QVERIFY(store.routeModeGlobal());
        QCOMPARE(store.ticketLastSeen().size(), 1);
        // The tap count is not account data and stays at five, although the unlock itself is
        // withdrawn, as the check of showServiceLogs() below shows.
        QCOMPARE(store.serviceLogTapCount(), 5);
        QVERIFY(store.deviceInfo());
        // Nothing of the account stays in memory, its earnings included.
        QVERIFY(!store.encodedConfig() && !store.encodedConfigSavedAt() && !store.serverList() && !store.selectedZone());
        QVERIFY(!store.cachedMembership() && !store.membershipExpiredAt() && !store.products() && !store.bonuses());
        QVERIFY(!store.referralRules() && !store.supportTickets() && !store.showServiceLogs());
        QVERIFY(!store.downline() && !store.commissionStats() && !store.commissionHistory() && !store.referralStats());
    }

    // The owner comes from the last run's file: a sign-in over another account's data
    // clears it before anything of it is shown.
    void claimUserData_data()
    {
        QTest::addColumn<QString>("stored"); // the owner in the file; "-" for none
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QString>("owner");

        QTest::newRow("no owner yet: the data is adopted") << "-" << "1001" << false << "1001";
        QTest::newRow("the same account keeps it") << "1001" << "1001" << false << "1001";
        QTest::newRow("another account clears it") << "1001" << "2002" << true << "2002";
        // An empty account id neither clears the data nor takes over the ownership.
        QTest::newRow("no identity changes nothing") << "1001" << "" << false << "1001";
    }
    void claimUserData()
    {
        QFETCH(QString, stored);
        QFETCH(QString, account);
        QFETCH(bool, cleared);
        QFETCH(QString, owner);
        if (stored != "-")
            m_prefs->seed(k("user_data_owner"), stored);
        // Account data is present in every row, whoever owns it, so both keeping and clearing have
        // something to show. The theme seeded below is device-wide and has to survive either way.
        m_prefs->seed(k("cached_support_tickets"), QString(R"([{"id":7,"user_id":"1001"}])"));
        m_prefs->seed(k("selected_zone"), QString("jp"));
        m_prefs->seed(k("theme_mode"), QString("ThemeMode.dark"));
        m_prefs->seed(k("has_theme_preference"), QString("true"));
        AppDataStore store(*m_prefs, fakePlatform());
        // The return value tells whether data was cleared, not whether the owner changed: adopting
        // data without an owner returns false although 1001 is stored as the new owner.
        QCOMPARE(store.claimUserData(account), cleared);
        QCOMPARE(store.userDataOwner().value_or("-"), owner);
        // The owner has to reach the backend as well as memory, because the next start compares
        // against the stored one.
        QCOMPARE(m_prefs->getString(k("user_data_owner")).value_or("-"), owner);
        QCOMPARE(store.supportTickets().has_value(), !cleared);
        QCOMPARE(store.selectedZone().has_value(), !cleared);
        QCOMPARE(m_prefs->contains(k("cached_support_tickets")), !cleared);
        QCOMPARE(store.themeMode(), ThemeMode::Dark);

        // A sign-out forgets the owner: the next account finds nothing to clear.
        store.clearUserData();
        QVERIFY(!store.userDataOwner());
        QVERIFY(!m_prefs->contains(k("user_data_owner")));
        // False here means that the claim took the path for data without an owner, so 3003 is
        // recorded and no second clearing takes place.
        QVERIFY(!store.claimUserData(QStringLiteral("3003")));
        QCOMPARE(store.userDataOwner().value_or("-"), QStringLiteral("3003"));
    }

    // One failed removal must not stop the later ones, or the rest of an account's data would stay
    // behind. The failure is still reported in the result.
    void clearUserDataRunsEveryStepPastAFailure()
    {
        AppDataStore store(*m_prefs, fakePlatform());
        store.setEncodedConfig("cfg");
        store.setDownlineData({{"d", 1}});
        // Depends on the config being the first thing clearUserData() removes. If another step is
        // moved ahead of it, the failure hits that step and the last check no longer holds.
        m_prefs->failNextWrites(1); // the first removal fails
        const WriteResult r = store.clearUserData();
        QVERIFY(!r.ok);
        // The downline belongs to a later step, so its absence from memory and backend shows that
        // the clearing went on after the failure.
        QVERIFY(!store.downline());
        QVERIFY(!m_prefs->contains(k("cached_downline_data")));
        QVERIFY(m_prefs->contains(k("encoded_config"))); // the one write that failed
    }

    // Writes through one store, drops it, and reads the same file through a second one, so each
    // value has to pass through the file's text form and back.
    void valuesSurviveARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.ini");
        {
            // The inner scope ends the first store and its backend before the file is opened
            // again. The backend is declared first so that it outlives the store, which was given
            // a reference to it.
            FilePreferencesStore prefs(path);
            AppDataStore store(prefs, fakePlatform());
            store.setThemeMode(ThemeMode::Light);
            store.setAppLanguage(QStringLiteral("pt_BR"));
            store.setRouteModeGlobal(true);
            store.setSelectedZone(QStringLiteral("sg"));
            // The line break checks that the file format can hold a text of more than one line in
            // a single entry.
            store.setEncodedConfig("line one\nline two");
            store.setCachedMembership({{"expired_at", "2026-06-01T00:00:00Z"}, {"plan", "pro"}});
            store.setCommissionHistory({QVariantMap{{"amount", 1250}}});
            store.markTicketSeen("9", "2026-01-01T00:00:00Z");
            for (int i = 0; i < 5; ++i)
                store.registerServiceLogTap();
        }
        FilePreferencesStore prefs(path);
        AppDataStore store(prefs, fakePlatform());
        QCOMPARE(store.themeMode(), ThemeMode::Light);
        QCOMPARE(store.localeTag(), QStringLiteral("pt_BR"));
        QVERIFY(store.routeModeGlobal());
        QCOMPARE(store.selectedZone(), QStringLiteral("sg"));
        QCOMPARE(store.encodedConfig(), QStringLiteral("line one\nline two"));
        // The clock has not moved and kStart is a whole number of milliseconds, so storing the
        // time in milliseconds loses nothing.
        QCOMPARE(store.encodedConfigSavedAt()->microsSinceEpoch(), kStart);
        QCOMPARE(store.cachedMembership()->value("plan"), QVariant("pro"));
        QCOMPARE(store.membershipExpiredAt(), QStringLiteral("2026-06-01T00:00:00Z"));
        QCOMPARE(store.commissionHistory()->first().toMap().value("amount").toInt(), 1250);
        QCOMPARE(store.ticketLastSeen().value("9"), QStringLiteral("2026-01-01T00:00:00Z"));
        QVERIFY(store.showServiceLogs());
    }

private:
    // Owned here, while the application clock holds just a plain pointer to it between init() and
    // cleanup().
    std::unique_ptr<VirtualClock> m_clock;
    // Each store takes this by reference and lives inside one test function, so it is gone before
    // init() puts a new backend here.
    std::unique_ptr<InMemoryPreferencesStore> m_prefs;
};

// Runs with a core application only, so no display is needed. The include after it brings in the
// generated meta-object code, which a Q_OBJECT class defined in a source file requires.
QTEST_GUILESS_MAIN(TestAppDataStore)
#include "tst_appdatastore.moc"
