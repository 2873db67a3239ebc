// The wallet of ApiService and ApiProvider against the local service on virtual time:
// the balance answer's readings, refusals and malformed answers, the transactions loaded
// whatever the balance call found, the loading flag that keeps errorMessage, the run's
// time-out with a late answer, and answers of an earlier sign-in.

#include "tst_shop_support.h"

#include <QTest>

using namespace std::chrono_literals;

// Lets whole scripted replies be a column of the tables below, which needs a type known to
// QVariant.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// A provider whose errorMessage a test can preset.
struct WalletProvider : ApiProvider
{
    using ApiProvider::ApiProvider;
    // Writes the inherited field directly and emits nothing, so a listener connected afterwards
    // sees just the signals of the load under test.
    void presetError(const QString &text) { m_errorMessage = text; }
};

ShopWorld &world(bool signedIn = true)
{
    return ShopWorld::make<WalletProvider>(signedIn);
}

// The cast is valid for worlds built by world(), which creates the provider as a WalletProvider. A
// world whose provider has another type must not be passed in.
WalletProvider &providerOf(ShopWorld &w)
{
    return static_cast<WalletProvider &>(*w.provider);
}

// The wallet id w-1 differs from the w-77 of the balance answers, so it would show if the
// transactions answer overwrote the id. Either sign of an amount is accepted.
const QByteArray kTwoTransactions =
    R"({"wallet_id":"w-1","balance":900,"currency":"AUD","transactions":[{"id":"t1","amount":100},{"id":"t2","amount":-50}]})";

// Takes the members without their braces, so a row can join kRequired with further members, each
// addition starting with a comma.
ScriptedReply wallet(const QByteArray &members)
{
    return ShopWorld::answer(0, "ok", "{" + members + "}");
}

// The members that the successful rows share. The malformed rows spell theirs out instead, with
// the balance missing or given as text.
const QByteArray kRequired = R"("id":"w-77","balance":900,"currency":"AUD","status":"active")";

} // namespace

class TstWalletData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void demoWallet();
    void balanceAnswers_data();
    void balanceAnswers();
    void transactionAnswers_data();
    void transactionAnswers();
    void withoutTokenOrBaseUrl();
    void loadingKeepsErrorMessage();
    void runTimesOutAndALateAnswerStillLands();
    void answersOfAnEarlierSignInChangeNothing();
};

// The client is dropped first and the event loop gets 20 ms to run what is still queued. The clock
// goes last, as that work may still ask for the time.
void TstWalletData::cleanup()
{
    resetSharedHttpClient();
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstWalletData::demoWallet()
{
    auto &w = world();
    const QVariantMap info = w.run(w.service->getWallet());
    QCOMPARE(info.value("code").toInt(), 0);
    QCOMPARE(info.value("message").toString(), QStringLiteral("Wallet info retrieved"));
    const QVariantMap data = info.value("data").toMap();
    // QVariantMap keeps its keys sorted, hence the alphabetical list. The key next_available_at is
    // part of the map even when there is no such time.
    QCOMPARE(data.keys(), (QStringList{"available_balance", "balance", "clearing_balance", "currency", "held_balance",
                                       "id", "next_available_at", "status"}));
    // One amount under two names: callers may read either key, so both have to be filled from the
    // same source.
    QCOMPARE(data.value("held_balance"), data.value("clearing_balance"));

    auto &p = *w.provider;
    w.run(p.loadWallet());
    QCOMPARE(p.walletId(), data.value("id").toString());
    QCOMPARE(p.walletBalance(), data.value("balance").toLongLong());
    QCOMPARE(p.heldBalance(), data.value("clearing_balance").toLongLong());
    QCOMPARE(p.availableBalance(), data.value("available_balance").toLongLong());
    QVERIFY(!p.walletTransactions().isEmpty());
    // The balance was asked for twice, once by the service call and once by the load. The
    // transactions were asked for by the load alone.
    QCOMPARE(w.api->count("GET", "/wallet"), 2);
    QCOMPARE(w.api->count("POST", "/wallet"), 1);

    // A list handed out keeps its elements when a later load replaces the provider's.
    const QVariantList handedOut = p.walletTransactions();
    w.api->script("POST", "/wallet", ShopWorld::answer(0, "ok", kTwoTransactions));
    w.run(p.loadWallet());
    QCOMPARE(p.walletTransactions().size(), 2);
    QVERIFY(handedOut != p.walletTransactions());
}

void TstWalletData::balanceAnswers_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<QVariant>("nextAvailableAt");

    // A QVariant that holds nullptr and not an empty QVariant: the key is present with a null
    // value, and the comparison below tells the two apart.
    const QVariant none = QVariant::fromValue(nullptr);
    // When both are given, clearing_balance wins: 300 is reported under either name and the 500 is
    // ignored.
    QTest::newRow("clearing 300 beside held 500") << wallet(kRequired + R"(,"clearing_balance":300,"held_balance":500,"available_balance":600)")
                                                  << qint64(0) << "Wallet info retrieved" << true << qint64(300)
                                                  << qint64(600) << none;
    QTest::newRow("only held 500") << wallet(kRequired + R"(,"held_balance":500,"available_balance":400)") << qint64(0)
                                   << "Wallet info retrieved" << true << qint64(500) << qint64(400) << none;
    // A null clearing balance counts as absent, so held 5 is used. The missing available balance
    // becomes the full balance of 900, not 900 less 5.
    QTest::newRow("clearing null: held") << wallet(kRequired + R"(,"clearing_balance":null,"held_balance":5)") << qint64(0)
                                         << "Wallet info retrieved" << true << qint64(5) << qint64(900) << none;
    // With neither amount given, the held one is 0. The next time is parsed and written again,
    // which is why 08:00:00Z comes back as 08:00:00.000Z.
    QTest::newRow("neither, no available: the balance")
        << wallet(kRequired + R"(,"next_available_at":"2026-12-19T08:00:00Z")") << qint64(0) << "Wallet info retrieved"
        << true << qint64(0) << qint64(900) << QVariant(QStringLiteral("2026-12-19T08:00:00.000Z"));
    // An unreadable optional time is dropped and the rest of the answer still applies, whereas a
    // bad balance, as in the next two rows, rejects the whole answer.
    QTest::newRow("unparsable next time: none") << wallet(kRequired + R"(,"next_available_at":"soon")") << qint64(0)
                                                << "Wallet info retrieved" << true << qint64(0) << qint64(900) << none;
    QTest::newRow("no balance") << wallet(R"("id":"w-77","currency":"AUD","status":"active")") << qint64(500)
                                << "Invalid response format from server" << false << qint64(0) << qint64(0) << none;
    QTest::newRow("balance as text") << wallet(R"("id":"w-77","balance":"900","currency":"AUD","status":"active")")
                                     << qint64(500) << "Invalid response format from server" << false << qint64(0)
                                     << qint64(0) << none;
    QTest::newRow("refused") << ShopWorld::answer(403, "Wallet frozen", "null", 403) << qint64(403) << "Wallet frozen"
                             << false << qint64(0) << qint64(0) << none;
    // The code 7 is kept and only the empty message is replaced by a general one.
    QTest::newRow("refused without a message") << ShopWorld::answer(7, "") << qint64(7) << "Failed to get wallet info"
                                               << false << qint64(0) << qint64(0) << none;
    // Code 0 is passed on, but without data there is nothing to apply. A caller therefore can't go
    // by the code alone and has to look at the data too.
    QTest::newRow("success without data") << ShopWorld::answer(0, "") << qint64(0) << "Failed to get wallet info" << false
                                          << qint64(0) << qint64(0) << none;
    QTest::newRow("server error") << ShopWorld::answer(500, "Boom", "null", 500) << qint64(500) << "Boom" << false
                                  << qint64(0) << qint64(0) << none;
}

// Each answer through the service's map and through the provider, which keeps the
// fields of the demo wallet it loaded first unless the answer is a complete success,
// and loads the transactions all the same.
void TstWalletData::balanceAnswers()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(bool, applied);
    QFETCH(qint64, held);
    QFETCH(qint64, available);
    QFETCH(QVariant, nextAvailableAt);
    auto &w = world();
    auto &p = *w.provider;
    // Loading the demo wallet first gives the fields known values. A refused answer must leave
    // them untouched, which could not be told from defaults if they had started empty.
    w.run(p.loadWallet());
    const QString demoId = p.walletId();
    const qint64 demoHeld = p.heldBalance();
    // Without a demo id and a held amount above zero, the later "unchanged" checks would prove
    // nothing.
    QVERIFY(!demoId.isEmpty() && demoHeld > 0);

    w.api->script("GET", "/wallet", reply);
    const QVariantMap info = w.run(w.service->getWallet());
    QCOMPARE(info.value("code").toLongLong(), code);
    QCOMPARE(info.value("message").toString(), message);
    // This is what separates a complete success from the rest: the data is there and is not null.
    QCOMPARE(info.contains("data") && !info.value("data").isNull(), applied);
    if (applied) {
        const QVariantMap data = info.value("data").toMap();
        QCOMPARE(data.value("held_balance").toLongLong(), held);
        QCOMPARE(data.value("clearing_balance").toLongLong(), held);
        QCOMPARE(data.value("available_balance").toLongLong(), available);
        QCOMPARE(data.value("next_available_at"), nextAvailableAt);
    }

    // Scripted a second time for the provider's own request, with a transactions answer beside it
    // that must be applied in every row.
    w.api->script("GET", "/wallet", reply);
    w.api->script("POST", "/wallet", ShopWorld::answer(0, "ok", kTwoTransactions));
    w.run(p.loadWallet());
    // A refused answer keeps the demo id and a good one brings w-77. The w-1 of the transactions
    // answer must not appear in either case.
    QCOMPARE(p.walletId(), applied ? QStringLiteral("w-77") : demoId);
    QCOMPARE(p.heldBalance(), applied ? held : demoHeld);
    if (applied) {
        QCOMPARE(p.walletBalance(), qint64(900));
        QCOMPARE(p.availableBalance(), available);
    }
    QCOMPARE(p.walletTransactions().size(), 2);
    // A refusal is no error of the load.
    QVERIFY(!p.errorMessage());
    QVERIFY(!p.isLoading());
}

void TstWalletData::transactionAnswers_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count"); // -1: the list stays

    QTest::newRow("two") << ShopWorld::answer(0, "ok", kTwoTransactions) << qint64(0) << "Transactions retrieved" << 2;
    // Null and a missing list are both a success with no transactions, so the provider's old list
    // is replaced by an empty one.
    QTest::newRow("null list: empty")
        << ShopWorld::answer(0, "ok", R"({"wallet_id":"w-1","balance":0,"currency":"AUD","transactions":null})")
        << qint64(0) << "Transactions retrieved" << 0;
    QTest::newRow("no list: empty") << ShopWorld::answer(0, "ok", R"({"wallet_id":"w-1","balance":0,"currency":"AUD"})")
                                    << qint64(0) << "Transactions retrieved" << 0;
    // One element that is no map spoils the whole answer. The provider then keeps its earlier list
    // and does not show part of the new one.
    QTest::newRow("an element that is no map")
        << ShopWorld::answer(0, "ok", R"({"wallet_id":"w-1","balance":0,"currency":"AUD","transactions":[1]})")
        << qint64(500) << "Invalid response format from server" << -1;
    QTest::newRow("no wallet id") << ShopWorld::answer(0, "ok", R"({"balance":0,"currency":"AUD","transactions":[]})")
                                  << qint64(500) << "Invalid response format from server" << -1;
    QTest::newRow("refused without a message") << ShopWorld::answer(9, "") << qint64(9) << "Failed to get transactions" << -1;
}

void TstWalletData::transactionAnswers()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(int, count);
    auto &w = world();
    auto &p = *w.provider;
    w.run(p.loadWallet());
    // Remembered so that the rows marked -1 can check the very same elements, not just their
    // number.
    const QVariantList demo = p.walletTransactions();
    QVERIFY(!demo.isEmpty());

    w.api->script("POST", "/wallet", reply);
    const QVariantMap answer = w.run(w.service->getWalletTransactions());
    QCOMPARE(answer.value("code").toLongLong(), code);
    QCOMPARE(answer.value("message").toString(), message);

    // A failing balance call does not stop the transactions.
    w.api->script("GET", "/wallet", ShopWorld::answer(500, "Boom", "null", 500));
    w.api->script("POST", "/wallet", reply);
    w.run(p.loadWallet());
    if (count < 0)
        QCOMPARE(p.walletTransactions(), demo);
    else
        QCOMPARE(p.walletTransactions().size(), count);
    QVERIFY(!p.errorMessage());
}

void TstWalletData::withoutTokenOrBaseUrl()
{
    {
        // The inner block keeps this signed-out world apart from the second w below, which is
        // signed in but has no base URL.
        auto &w = world(false);
        // Both calls finish before the loop starts, and both have to be turned away by the service
        // itself with 401, as the request count of zero confirms.
        for (const QVariantMap &answer : {w.run(w.service->getWallet()), w.run(w.service->getWalletTransactions())}) {
            QCOMPARE(answer.value("code").toInt(), 401);
            QCOMPARE(answer.value("message").toString(), QStringLiteral("Authentication required"));
            QVERIFY(answer.value("data").isNull());
        }
        QCOMPARE(w.api->requests().size(), 0);
    }
    // Without a base URL the client raises its state error, which the service catches.
    auto &w = *new MemberWorld(false);
    w.signIn();
    // Built by hand on the service of a MemberWorld, so the store has to be attached explicitly.
    auto &p = *new WalletProvider(*w.service);
    p.attachStore(w.store);
    QVERIFY(!w.client->hasEndpoint());
    const QVariantMap info = w.run(w.service->getWallet(), true);
    QCOMPARE(info.value("code").toInt(), 500);
    // The service turns the client's error into an ordinary answer with code 500, its own prefix
    // and the client's text. The caller does not have to catch anything.
    QCOMPARE(info.value("message").toString(), QStringLiteral("Failed to get wallet info: ") + ApiTexts::notInitialized);
    const QVariantMap list = w.run(w.service->getWalletTransactions(), true);
    QCOMPARE(list.value("message").toString(), QStringLiteral("Failed to get transactions: ") + ApiTexts::notInitialized);
    w.run(p.loadWallet(), true);
    QCOMPARE(p.walletId(), QString());
    // Even when both parts of the load fail, errorMessage stays empty, because each failure came
    // back as an answer and not as an error of the run.
    QVERIFY(!p.errorMessage());
}

// The loading callback says true, then false, and leaves a text another call reported.
void TstWalletData::loadingKeepsErrorMessage()
{
    auto &w = world();
    auto &p = providerOf(w);
    p.presetError(QStringLiteral("Earlier failure"));
    QList<bool> seen;
    QStringList errors;
    // Records the state at the moment of each signal. Looking just at the end would miss a text
    // that was cleared and then restored.
    QObject::connect(&p, &ApiProvider::changed, &p, [&]() {
        seen << p.isLoading();
        errors << p.errorMessage().value_or(QString());
    });
    w.run(p.loadWallet());
    // Exactly two signals are allowed: the new balance and transactions are announced by the
    // closing one and have none of their own.
    QCOMPARE(seen, (QList<bool>{true, false}));
    QCOMPARE(errors, (QStringList{"Earlier failure", "Earlier failure"}));
    QVERIFY(p.walletBalance() > 0);
}

// The balance answers after 20 s and the transactions after 15 s more: the runner gives
// up at 30 s and says so, and the transactions still land when they come.
void TstWalletData::runTimesOutAndALateAnswerStillLands()
{
    auto &w = world();
    auto &p = *w.provider;
    w.api->script("GET", "/wallet", ShopWorld::held(w.demoReply("GET", "/wallet")));
    w.api->script("POST", "/wallet", ShopWorld::held(ShopWorld::answer(0, "ok", kTwoTransactions)));
    // Started but not awaited, so the test can move the clock while the answers are being held
    // back.
    auto running = p.loadWallet();
    // The request must have reached the service before the clock moves, otherwise the 20 s would
    // pass before it was under way.
    QTRY_COMPARE(w.api->heldCount(), 1);
    QVERIFY(w.writesLanded());
    w.clock->advance(20s);
    QCOMPARE(w.api->releaseHeld(), 1);
    // The second held request appears after the first is released, which shows that the two calls
    // run one after the other within the same time limit.
    QTRY_COMPARE(w.api->heldCount(), 1);
    QCOMPARE(w.api->count("POST", "/wallet"), 1);
    QVERIFY(!p.walletId().isEmpty());
    QVERIFY(w.writesLanded());
    // 20 s and 11 s make 31 s, just over the limit of 30 s, although neither call has taken that
    // long by itself.
    w.clock->advance(11s);
    // Returns through the time-out, as the transactions are still held at this point.
    w.run(std::move(running));
    QCOMPARE(w.api->releaseHeld(), 1);
    QCOMPARE(p.errorMessage().value_or(QString()), QStringLiteral("Failed to load wallet data"));
    QVERIFY(!p.isLoading());
    // Polled because the late answer arrives through the event loop after its release. It fills
    // the list although the run has already been reported as failed.
    QTRY_COMPARE(p.walletTransactions().size(), 2);
    QVERIFY(!p.walletId().isEmpty());
}

void TstWalletData::answersOfAnEarlierSignInChangeNothing()
{
    auto &w = world();
    auto &p = *w.provider;
    w.api->script("GET", "/wallet", ShopWorld::held(w.demoReply("GET", "/wallet")));
    auto running = p.loadWallet();
    QTRY_COMPARE(w.api->heldCount(), 1);
    // The session changes while the balance request is under way, so its answer belongs to the
    // earlier token when it is released.
    w.switchSession(QStringLiteral("other-token"));
    QCOMPARE(w.api->releaseHeld(), 1);
    w.run(std::move(running));
    // Something that must not happen can't be polled for, so the loop gets 100 ms in which a stray
    // update or request would show.
    QTest::qWait(100);
    QCOMPARE(p.walletId(), QString());
    QCOMPARE(p.heldBalance(), qint64(0));
    QCOMPARE(p.availableBalance(), qint64(0));
    QVERIFY(p.walletTransactions().isEmpty());
    // The old run has to stop after its first answer. Going on would ask for transactions on
    // behalf of a session that has ended.
    QCOMPARE(w.api->count("POST", "/wallet"), 0);
    QVERIFY(!p.isLoading());
}

QTEST_GUILESS_MAIN(TstWalletData)
#include "tst_walletdata.moc"
