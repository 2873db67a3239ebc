// ApiProvider: the session getters over the service's state, the constructor with and
// without a stored session, the service's streams, the store attachment and the reset.
#include "apiprovider.h"
#include "tst_apiprovider_support.h"

#include <QSignalSpy>
#include <QTest>

// Checks what a provider takes from the service and an attached store, and what it lets go on a
// reset or a change of account. Each test builds its own ServiceFixture and a provider over it.
// State set before the provider exists reaches it through the constructor, later state through the
// service's signals or the store's notifications. Published changes may arrive late, so tests wait
// for them with QTRY, while signals emitted directly are checked at once. Two subclasses write the
// provider's protected fields in place of the loads that would fill them.
class TstApiProvider : public QObject
{
    Q_OBJECT

private slots:
    void getters_data();
    void getters();
    void constructorTakesRestoredSession();
    void constructorWithoutSession();
    void signInDoesNotCountAsRestored();
    void userStream();
    void devicesAndOrdersStreams();
    void resetClearsAccountDataAndKeepsDeviceState();
    void setLoading();
    void referralCode_data();
    void referralCode();
    void storeAttachmentHandsOverDeviceAndCache();
    void anotherAccountFindsNothingOfTheLast_data();
    void anotherAccountFindsNothingOfTheLast();
    void disposeStopsListening();
};

void TstApiProvider::getters_data()
{
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QVariant>("expected");

    // Carries both fields of each competing pair, so the rows show which one wins: uuid "u-1" over
    // id 7, and registration_date over created_at.
    const QVariantMap full{{"name", "Ada"}, {"email", "ada@x.io"}, {"uuid", "u-1"}, {"id", 7},
                           {"registration_date", "2025-01-01"}, {"created_at", "2024-01-01"}, {"role", "admin"},
                           {"status", "guest"}};
    // Has the second choices only: the id serves as user id, created_at as registration date, and
    // the part of the e-mail before the @ as display name.
    const QVariantMap mailOnly{{"email", "neo@matrix.io"}, {"id", "42"}, {"created_at", "2024-02-02"}};
    // The username makes this a username account, whose e-mail is reported as absent although the
    // map has one. Its empty name counts as present, so the display name is "" and not "neo".
    const QVariantMap named{{"username", "neo"}, {"email", "neo@matrix.io"}, {"name", ""}, {"role", "user"}};
    const QVariantMap emptyUser;

    QTest::newRow("logged in") << full << true << "isLoggedIn" << QVariant(true);
    QTest::newRow("no token") << full << false << "isLoggedIn" << QVariant(false);
    QTest::newRow("admin role") << full << true << "isAdmin" << QVariant(true);
    QTest::newRow("user role") << named << true << "isAdmin" << QVariant(false);
    QTest::newRow("no role") << mailOnly << true << "isAdmin" << QVariant(false);
    QTest::newRow("guest") << full << true << "isGuest" << QVariant(true);
    QTest::newRow("not guest") << named << true << "isGuest" << QVariant(false);
    QTest::newRow("display name from name") << full << true << "displayName" << QVariant("Ada");
    QTest::newRow("empty name is present") << named << true << "displayName" << QVariant("");
    QTest::newRow("display name from email") << mailOnly << true << "displayName" << QVariant("neo");
    QTest::newRow("display name without user") << emptyUser << false << "displayName" << QVariant("User");
    QTest::newRow("email of username account") << named << true << "email" << QVariant();
    QTest::newRow("email") << mailOnly << true << "email" << QVariant("neo@matrix.io");
    QTest::newRow("username account") << named << true << "isUsernameAccount" << QVariant(true);
    QTest::newRow("username") << named << true << "username" << QVariant("neo");
    QTest::newRow("no username") << mailOnly << true << "username" << QVariant();
    QTest::newRow("user id from uuid") << full << true << "userId" << QVariant("u-1");
    QTest::newRow("user id from id") << mailOnly << true << "userId" << QVariant("42");
    // With neither uuid nor id the answer is an empty string, not an absent value as for
    // username() or email().
    QTest::newRow("user id none") << named << true << "userId" << QVariant("");
    QTest::newRow("registration date") << full << true << "registrationDate" << QVariant("2025-01-01");
    QTest::newRow("created at") << mailOnly << true << "registrationDate" << QVariant("2024-02-02");
    QTest::newRow("no date") << named << true << "registrationDate" << QVariant();
}

void TstApiProvider::getters()
{
    QFETCH(QVariantMap, user);
    QFETCH(bool, signedIn);
    QFETCH(QString, getter);
    QFETCH(QVariant, expected);

    ServiceFixture f;
    if (!user.isEmpty()) {
        f.service->setCurrentUser(user);
        // Without a token the user arrives by the signal below instead. The "no token" row thus
        // has a user in place, and isLoggedIn() must be false because of the token alone.
        if (signedIn)
            f.service->setAuthToken(QStringLiteral("tok"));
    }
    ApiProvider provider(*f.service);
    // The provider's own copy of the user comes from the constructor or the stream.
    if (!signedIn && !user.isEmpty())
        Q_EMIT f.service->userChanged(user);

    // Turns an absent value into an invalid QVariant, which differs from QVariant(""), a value
    // that is present but empty. Rows that expect QVariant() mean absent.
    auto opt = [](const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); };
    QVariant actual;
    // A new getter in the table needs its own branch here. A name that matches none leaves the
    // result invalid, which would equal a row expecting an absent value.
    if (getter == "isLoggedIn")
        actual = provider.isLoggedIn();
    else if (getter == "isAdmin")
        actual = provider.isAdmin();
    else if (getter == "isGuest")
        actual = provider.isGuest();
    else if (getter == "displayName")
        actual = provider.displayName();
    else if (getter == "email")
        actual = opt(provider.email());
    else if (getter == "isUsernameAccount")
        actual = provider.isUsernameAccount();
    else if (getter == "username")
        actual = opt(provider.username());
    else if (getter == "userId")
        actual = provider.userId();
    else if (getter == "registrationDate")
        actual = opt(provider.registrationDate());
    QCOMPARE(actual, expected);
}

void TstApiProvider::constructorTakesRestoredSession()
{
    ServiceFixture f;
    // The order matters: the session has to be in the stores before initialize() reads them, and
    // in the service before the provider is constructed.
    f.storeSession({{"email", "a@b.c"}, {"balance", 1250}}, QStringLiteral("tok"));
    f.initialize();

    ApiProvider provider(*f.service);
    QSignalSpy changed(&provider, &ApiProvider::changed);
    QVERIFY(provider.user());
    QCOMPARE(provider.user()->value("email").toString(), QStringLiteral("a@b.c"));
    QCOMPARE(provider.walletBalance(), 1250);
    QVERIFY(provider.hasRestoredSession());
    QVERIFY(provider.isLoggedIn());
    QCOMPARE(provider.authToken(), std::optional<QString>(QStringLiteral("tok")));
    // The spy starts after construction, so this says that reading the getters announces no
    // change.
    QCOMPARE(changed.count(), 0);
}

void TstApiProvider::constructorWithoutSession()
{
    ServiceFixture f;
    f.initialize();
    ApiProvider provider(*f.service);
    QVERIFY(!provider.user());
    QCOMPARE(provider.walletBalance(), 0);
    QVERIFY(!provider.hasRestoredSession());
    QVERIFY(provider.isApiOffline()); // no base URL yet
    // These are the values a screen sees before any load. The reset test expects this filter and
    // the offset of 50 to come back.
    QCOMPARE(provider.orderStatusFilter(), QStringLiteral("all"));
    QCOMPARE(provider.serverCountPerRegionOffset(), 50);
    QCOMPARE(provider.affiliateTier(), 1);
    QCOMPARE(provider.selectedZoneName(), QStringLiteral("All"));
    QVERIFY(provider.isSmartZone());
    QVERIFY(provider.payoutSettings().isEmpty());
}

void TstApiProvider::signInDoesNotCountAsRestored()
{
    ServiceFixture f;
    f.initialize();
    // Signing in after initialize() gives the service a session that did not come from the stores.
    // isLoggedIn() is true for both kinds; only hasRestoredSession() tells them apart.
    f.signIn({{"email", "a@b.c"}});
    ApiProvider provider(*f.service);
    QVERIFY(provider.isLoggedIn());
    QVERIFY(!provider.hasRestoredSession());
}

void TstApiProvider::userStream()
{
    ServiceFixture f;
    ApiProvider provider(*f.service);
    QSignalSpy changed(&provider, &ApiProvider::changed);

    f.service->publishUser(QVariantMap{{"email", "a@b.c"}, {"balance", 900}});
    // Waiting for the exact count after each publish ties every balance below to its own event.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(provider.walletBalance(), 900);

    // Not an integer: counts as 0.
    f.service->publishUser(QVariantMap{{"email", "a@b.c"}, {"balance", "900"}});
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(provider.walletBalance(), 0);

    // Brings the balance back from 0 first; otherwise the next step could not tell a kept balance
    // from a cleared one.
    f.service->publishUser(QVariantMap{{"email", "a@b.c"}, {"balance", 300}});
    QTRY_COMPARE(changed.count(), 3);
    // None clears the user and keeps the balance.
    f.service->publishUser(std::nullopt);
    QTRY_COMPARE(changed.count(), 4);
    QVERIFY(!provider.user());
    QCOMPARE(provider.walletBalance(), 300);
}

void TstApiProvider::devicesAndOrdersStreams()
{
    ServiceFixture f;
    ApiProvider provider(*f.service);
    QSignalSpy changed(&provider, &ApiProvider::changed);
    f.service->setDevices({QVariantMap{{"id", "d1"}}});
    f.service->publishDevices();
    f.service->setOrders({QVariantMap{{"id", "o1"}}, QVariantMap{{"id", "o2"}}});
    f.service->publishOrders();
    // Four calls but two changes: setting a list announces nothing by itself, publishing it does.
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(provider.devices().size(), 1);
    QCOMPARE(provider.orders().size(), 2);
}

namespace {
// Fills every field the way the feature methods would.
class FilledProvider : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    // Writes the fields directly and emits nothing. Most values are chosen away from the defaults,
    // such as an offset of 80 against 50, so that a field the reset forgets shows up. A new
    // account field belongs both here and in the checks of the reset test.
    void fill()
    {
        m_user = QVariantMap{{"email", "a@b.c"}};
        m_devices = {QVariantMap{{"id", "d1"}}};
        m_deviceLimit = 3;
        // The reset test reads the same twelve marks back through their getters, so the two lists
        // have to grow together.
        for (LoadMark *mark : {&m_devicesLoad, &m_membershipLoad, &m_affiliateLoad, &m_downlineLoad,
                               &m_commissionStatsLoad, &m_commissionHistoryLoad, &m_referralStatsLoad,
                               &m_referralRulesLoad, &m_serversLoad, &m_walletLoad, &m_walletTransactionsLoad,
                               &m_ordersLoad})
            mark->learn();
        // Set after learn(), so that the reset has a failure to clear as well and not just known
        // marks.
        m_membershipLoad.failed = true;
        m_orders = {QVariantMap{{"id", "o1"}}};
        m_orderStatusFilter = QStringLiteral("paid");
        m_walletBalance = 10;
        m_heldBalance = 20;
        m_availableBalance = 30;
        m_walletId = QStringLiteral("w-1");
        m_walletTransactions = {QVariantMap{{"id", "t1"}}};
        m_affiliateCode = QStringLiteral("CODE");
        m_totalReferrals = 4;
        m_conversionRate = 0.5;
        // The tier and the device limit outlive resetUserState(), but a change of account puts
        // both back to their defaults.
        m_affiliateTier = 3;
        m_payoutSettings = {{"min_withdraw_config", 50000}};
        m_referralStatsTexts = {{"total", "4"}};
        m_serverCountPerRegionOffset = 80;
        m_referralShortDomains = {QStringLiteral("s.io")};
        m_products = {QVariantMap{{"id", "p1"}}};
        m_membership = QVariantMap{{"status", "active"}};
        m_monthBytes = 100;
        m_overQuota = true;
        m_allowedCountries = {QStringLiteral("US")};
        m_bonuses = {QVariantMap{{"name", "share"}}};
        m_notices = {Notice::fromMap({{"id", 1}, {"title", "T"}, {"content", "C"}})};
        m_unreadNoticeCount = 2;
        m_servers = {QVariantMap{{"name", "Tokyo"}}};
        m_selectedZoneName = QStringLiteral("Japan");
        m_isSmartZone = false;
        // Stays set through a reset and through a change of account, as it marks a step done once
        // per run.
        m_bonusesLoadedOnce = true;
        m_legalDocuments = {QVariantMap{{"type", "terms"}}};
        m_errorMessage = QStringLiteral("boom");
        m_isLoading = true;
    }
};
} // namespace

void TstApiProvider::resetClearsAccountDataAndKeepsDeviceState()
{
    ServiceFixture f;
    FilledProvider provider(*f.service);
    provider.fill();
    // fill() touches the provider's fields only, so the service's own list is set here for the
    // reset to empty.
    f.service->setOrders({QVariantMap{{"id", "o1"}}});
    QSignalSpy changed(&provider, &ApiProvider::changed);
    provider.resetUserState();
    // The reset itself is silent, so whoever calls it has to see to it that listeners learn of the
    // change.
    QCOMPARE(changed.count(), 0);

    QVERIFY(!provider.user());
    QVERIFY(provider.devices().isEmpty());
    QVERIFY(provider.orders().isEmpty());
    // Nor the list the service keeps to answer a failed listing with.
    QVERIFY(f.service->orders().isEmpty());
    QCOMPARE(provider.orderStatusFilter(), QStringLiteral("all"));
    QCOMPARE(provider.walletBalance(), 0);
    // One account's wallet is never shown to the next.
    QCOMPARE(provider.heldBalance(), 0);
    QCOMPARE(provider.availableBalance(), 0);
    QCOMPARE(provider.walletId(), QString());
    QVERIFY(provider.payoutSettings().isEmpty());
    QVERIFY(provider.walletTransactions().isEmpty());
    QCOMPARE(provider.affiliateCode(), QString());
    QCOMPARE(provider.totalReferrals(), 0);
    QCOMPARE(provider.conversionRate(), 0.0);
    QVERIFY(provider.referralStatsTexts().isEmpty());
    QCOMPARE(provider.serverCountPerRegionOffset(), 50);
    QVERIFY(provider.products().isEmpty());
    QVERIFY(!provider.membership());
    QCOMPARE(provider.monthBytes(), 0);
    QVERIFY(!provider.overQuota());
    QVERIFY(provider.allowedCountries().isEmpty());
    QVERIFY(provider.bonuses().isEmpty());
    QVERIFY(provider.notices().isEmpty());
    QCOMPARE(provider.unreadNoticeCount(), 0);
    QVERIFY(provider.servers().isEmpty());
    QVERIFY(!provider.errorMessage());
    QVERIFY(!provider.isLoading());
    // Nothing of the last account reads as known, or as its failure.
    for (const LoadMark *mark : {&provider.devicesLoad(), &provider.membershipLoad(), &provider.affiliateLoad(),
                                 &provider.downlineLoad(), &provider.commissionStatsLoad(),
                                 &provider.commissionHistoryLoad(), &provider.referralStatsLoad(),
                                 &provider.referralRulesLoad(), &provider.serversLoad(), &provider.walletLoad(),
                                 &provider.walletTransactionsLoad(), &provider.ordersLoad()}) {
        QVERIFY(!mark->known);
        QVERIFY(!mark->failed);
    }

    // Device and provider-life state stays.
    QCOMPARE(provider.deviceLimit(), 3);
    QCOMPARE(provider.affiliateTier(), 3);
    QCOMPARE(provider.referralShortDomains(), QStringList{QStringLiteral("s.io")});
    QCOMPARE(provider.selectedZoneName(), QStringLiteral("Japan"));
    QVERIFY(!provider.isSmartZone());
    QVERIFY(provider.bonusesLoadedOnce());
    QCOMPARE(provider.legalDocuments().size(), 1);
}

void TstApiProvider::setLoading()
{
    ServiceFixture f;
    FilledProvider provider(*f.service);
    provider.fill();
    QSignalSpy changed(&provider, &ApiProvider::changed);
    // Called with false first, because true would clear the error: ending a load leaves its
    // message readable, starting one removes it. Each call announces one change.
    provider.setLoading(false);
    QCOMPARE(provider.errorMessage(), std::optional<QString>(QStringLiteral("boom")));
    provider.setLoading(true);
    QVERIFY(!provider.errorMessage());
    QVERIFY(provider.isLoading());
    QCOMPARE(changed.count(), 2);
}

namespace {
// The affiliate code as the referral load leaves it.
class ReferralProvider : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    void setAffiliateCode(const QString &code) { m_affiliateCode = code; }
};
} // namespace

void TstApiProvider::referralCode_data()
{
    QTest::addColumn<QString>("affiliateCode");
    QTest::addColumn<QVariant>("user"); // invalid: no user
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("expected");

    const QVariant own = QVariantMap{{"email", "a@b.c"}, {"referral_code", "OWN7"}};
    const QVariant without = QVariantMap{{"email", "a@b.c"}};
    // The rows follow the order of choice: the loaded affiliate code, then the user's
    // referral_code, then "..." while loading and an empty string otherwise.
    QTest::newRow("the loaded affiliate code wins") << "AFF1" << own << true << "AFF1";
    QTest::newRow("the user's own code") << "" << own << true << "OWN7";
    QTest::newRow("the user's code in text form")
        << "" << QVariant(QVariantMap{{"referral_code", 4242}}) << false << "4242";
    // A code that is present but empty ends the search, so not even the loading flag brings up the
    // "..." here.
    QTest::newRow("an empty own code is still the user's")
        << "" << QVariant(QVariantMap{{"referral_code", ""}}) << true << "";
    // The key is in the map and its variant is valid, but it holds a null pointer. That has to
    // count as no code, unlike the empty string in the row above.
    QTest::newRow("a null own code is none")
        << "" << QVariant(QVariantMap{{"referral_code", QVariant::fromValue(nullptr)}}) << true << "...";
    QTest::newRow("no code while loading") << "" << without << true << "...";
    QTest::newRow("no code") << "" << without << false << "";
    QTest::newRow("no user while loading") << "" << QVariant() << true << "...";
    QTest::newRow("no user") << "" << QVariant() << false << "";
}

void TstApiProvider::referralCode()
{
    QFETCH(QString, affiliateCode);
    QFETCH(QVariant, user);
    QFETCH(bool, loading);
    QFETCH(QString, expected);
    ServiceFixture f;
    ReferralProvider provider(*f.service);
    // An invalid variant means that no user event is sent at all, so the provider stays without a
    // user, which is not the same as a user with no code.
    if (user.isValid())
        Q_EMIT f.service->userChanged(user);
    provider.setAffiliateCode(affiliateCode);
    provider.setLoading(loading);
    QCOMPARE(provider.referralCode(), expected);
}

void TstApiProvider::storeAttachmentHandsOverDeviceAndCache()
{
    ServiceFixture f;
    InMemoryPreferencesStore prefs;
    AppDataStore::Platform platform;
    // The store learns about the machine through these callbacks, so fixed answers make the check
    // of the serial independent of where the test runs.
    platform.deviceDescriptor = [] { return QVariantMap{{"name", "PC"}, {"serial", "S1"}, {"system", "windows 11"}}; };
    platform.appVersion = [] { return QStringLiteral("1.2.3"); };
    AppDataStore store(prefs, platform);
    // Set before the provider is attached: attachStore() has to hand over what the store already
    // holds, not just what changes later.
    store.setCachedMembership({{"status", "active"}});
    store.setRouteModeGlobal(true);

    ApiProvider provider(*f.service);
    provider.attachStore(&store);
    QVERIFY(f.service->client().routeModeGlobal());
    // A second change, after the attachment, shows that the route mode stays linked and was not
    // copied just once. The client has it without any event loop running in between.
    store.setRouteModeGlobal(false);
    QVERIFY(!f.service->client().routeModeGlobal());
    QVERIFY(f.service->deviceInfo());
    QCOMPARE(f.service->deviceInfo()->value("serial").toString(), QStringLiteral("S1"));
    QVERIFY(provider.membership());

    // A zone chosen later reaches the provider through the store's notification.
    store.setSelectedZone(QStringLiteral("Japan"));
    QCOMPARE(provider.selectedZoneName(), QStringLiteral("Japan"));
}

void TstApiProvider::anotherAccountFindsNothingOfTheLast_data()
{
    QTest::addColumn<bool>("turnedDownFirst"); // the service ended the session without a sign-out
    QTest::addColumn<QVariantMap>("next");
    QTest::addColumn<bool>("cleared");

    QTest::newRow("a sign-in over a guest") << false << QVariantMap{{"id", 2002}} << true;
    // The id is the same and only the balance is new, so this is a refreshed profile and nothing
    // may be cleared.
    QTest::newRow("the same account's profile again") << false << QVariantMap{{"id", 1001}, {"balance", 5}} << false;
    QTest::newRow("another account after a turned-down session") << true << QVariantMap{{"id", "2002"}} << true;
    // The id comes as a floating-point number here and as an integer at the sign-in. 1001.0 and
    // 1001 must still name the same account, or its own data would be thrown away.
    QTest::newRow("the same account after a turned-down session") << true << QVariantMap{{"id", 1001.0}} << false;
    // Without an id there is no telling whether the account is another one, and in that case
    // everything is kept.
    QTest::newRow("a user without an identity") << false << QVariantMap{{"status", "active"}} << false;
}

void TstApiProvider::anotherAccountFindsNothingOfTheLast()
{
    QFETCH(bool, turnedDownFirst);
    QFETCH(QVariantMap, next);
    QFETCH(bool, cleared);
    ServiceFixture f;
    InMemoryPreferencesStore prefs;
    AppDataStore store(prefs);
    f.signIn(QVariantMap{{"id", 1001}, {"status", "guest"}});
    FilledProvider provider(*f.service);
    provider.attachStore(&store);
    // Attaching the store records the signed-in account as the owner of its user data, with the
    // number 1001 turned into text.
    QCOMPARE(store.userDataOwner().value_or(QString()), QStringLiteral("1001"));
    // This replaces the provider's user with one that has no id. The rows for 1001 and 2002 can
    // come out differently only if the last account's identity is remembered somewhere other than
    // in user().
    provider.fill();
    // The store keeps data of the account as well, so tickets, bonuses and the encoded config have
    // to go or stay together with the provider's fields.
    store.setCachedSupportTickets({QVariantMap{{"id", 7}}});
    store.setCachedBonuses({QVariantMap{{"name", "welcome_bonus"}}});
    store.setEncodedConfig(QStringLiteral("guest-config"));
    QSignalSpy ended(&provider, &ApiProvider::accountEnded);

    // The user is already gone when the next one arrives, so the provider must still know whose
    // data it holds after the session has ended.
    if (turnedDownFirst)
        f.service->publishUser(std::nullopt);
    f.service->publishUser(next);
    // Only this check waits. Those below read at once, so the clearing has to be complete by the
    // time the new user is visible.
    QTRY_COMPARE(provider.user(), std::optional<QVariantMap>(next));
    // Announced once, for what lives beyond the provider to drop its own.
    QCOMPARE(ended.count(), cleared ? 1 : 0);
    // What a plain reset keeps but the account told goes with it too.
    QCOMPARE(provider.deviceLimit(), cleared ? int(ApiProvider::kDefaultDeviceLimit) : 3);
    QCOMPARE(provider.affiliateTier(), cleared ? 1 : 3);
    // Everybody's, whoever signs in, and the bonus step's once per run.
    QVERIFY(provider.bonusesLoadedOnce());
    QCOMPARE(provider.referralShortDomains(), QStringList{QStringLiteral("s.io")});
    QCOMPARE(provider.legalDocuments().size(), 1);
    // Comparing with the row's flag checks both directions: emptied for another account, untouched
    // for the same one.
    QCOMPARE(provider.bonuses().isEmpty(), cleared);
    QCOMPARE(provider.walletId().isEmpty(), cleared);
    QCOMPARE(provider.membership().has_value(), !cleared);
    QCOMPARE(store.supportTickets().has_value(), !cleared);
    QCOMPARE(store.bonuses().has_value(), !cleared);
    QCOMPARE(store.encodedConfig().has_value(), !cleared);
    // A sign-in runs under the loading flag, which stays its own, and the products are
    // everybody's.
    QVERIFY(provider.isLoading());
    // Here a change of account differs from resetUserState(), which empties the products and
    // lowers the loading flag.
    QCOMPARE(provider.products().size(), 1);
}

void TstApiProvider::disposeStopsListening()
{
    ServiceFixture f;
    ApiProvider provider(*f.service);
    QSignalSpy changed(&provider, &ApiProvider::changed);
    provider.dispose();
    QVERIFY(f.service->streamsClosed());
    // Emitted on the service itself although its streams are closed, to show that the provider no
    // longer reacts to the signal either.
    Q_EMIT f.service->userChanged(QVariantMap{{"email", "a@b.c"}});
    // Runs the event loop briefly, so a queued delivery would have its chance to arrive before the
    // count is checked.
    QTest::qWait(5);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!provider.user());
}

// The main() made here creates a QCoreApplication without a GUI; the waiting checks above need its
// event loop to receive published changes.
QTEST_GUILESS_MAIN(TstApiProvider)
#include "tst_apiprovider.moc"
