// The wallet screen's and the withdrawal dialog's controllers against the local service
// on virtual time: the snapshot and its filter, what is known kept through a load and an
// outage (the loading state and the failure only with nothing known), the
// withdrawal's start gates, the submit's outcomes (also after the dialog or the screen
// went, after 30 s, after another sign-in, and answered with nothing the service wrote,
// then settled from the wallet's records), one request at a time, and no bank detail in
// any log line.

#include "referraltestsupport.h"
#include "apicallrunner.h"
#include "money.h"
#include "views/dialogresult.h"
#include "walletscreencontroller.h"
#include "withdrawaldialogcontroller.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The view's part: opens a dialog controller as the withdrawal dialog would and
// completes its result when it is closed or dismissed.
class FakeOpener : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QVariant openWithdrawalDialog(const QVariant &args)
    {
        const QVariantMap map = args.toMap();
        auto *result = new DialogResult(this);
        auto *dialog = new WithdrawalDialogController(parent());
        dialog->setWallet(wallet);
        dialog->setAmountCents(map.value("amountCents").toLongLong());
        dialog->setPayoutSettings(map.value("payoutSettings").toMap());
        dialog->open();
        connect(dialog, &WithdrawalDialogController::closeRequested, this, [this, dialog, result]() {
            ++closed;
            dismiss(dialog, result);
        });
        dialogs << dialog;
        results << result;
        return QVariant::fromValue<QObject *>(result);
    }
    // A tap outside: the dialog goes.
    void dismiss(WithdrawalDialogController *dialog, DialogResult *result)
    {
        result->complete();
        dialog->dispose();
        dialog->deleteLater();
    }
    void dismissLast() { dismiss(dialogs.last(), results.last()); }

    QPointer<WalletScreenController> wallet;
    QList<QPointer<WithdrawalDialogController>> dialogs;
    QList<QPointer<DialogResult>> results;
    int closed = 0;
};

const QVariantMap kAud{{"name", "Ann Lee"},       {"account1", "062000"}, {"account2", "12345678"}, {"address", "1 George St"},
                       {"city", "Sydney"},          {"region", "NSW"},      {"postcode", "2000"}};

} // namespace

Q_DECLARE_METATYPE(ScriptedReply)

class TstWalletScreenController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void snapshotAndFilter();
    void knownListStaysWhileLoading();
    void outageNeverReadsAsNoTransactions_data();
    void outageNeverReadsAsNoTransactions();
    void startGates_data();
    void startGates();
    void twoPressesOneDialog();
    void submitOutcomes_data();
    void submitOutcomes();
    void successAfterTheScreenWent();
    void listNotReadBeforeTheSubmitSendsNothing();
    void oneRequestAtATime();
    void lateAnswersAfterTheRunnersLimit_data();
    void lateAnswersAfterTheRunnersLimit();
    void lateAnswerAfterAnotherSignIn();
    void unansweredWithdrawalIsSettled_data();
    void unansweredWithdrawalIsSettled();
    void settledWhileTheDialogIsOpen_data();
    void settledWhileTheDialogIsOpen();
    void withdrawStaysOffWhileOneIsOpen_data();
    void withdrawStaysOffWhileOneIsOpen();
    void balanceFontSize_data();
    void balanceFontSize();

private:
    QString banner() const { return m_banners->banner(*m_world->clock); }
    WalletScreenController *makeScreen()
    {
        auto *screen = new WalletScreenController(m_banners->root);
        screen->setApiProvider(m_world->provider);
        m_opener = new FakeOpener(m_banners->root);
        m_opener->wallet = screen;
        screen->setOpener(m_opener);
        return screen;
    }
    // The screen started and loaded, and its withdrawal dialog open on AUD with the
    // form filled in.
    WithdrawalDialogController *openFilledDialog(WalletScreenController *screen)
    {
        m_world->run(screen->reload());
        m_world->run(screen->startWithdrawal(screen->availableBalance()));
        if (m_opener->dialogs.isEmpty())
            return nullptr;
        WithdrawalDialogController *dialog = m_opener->dialogs.last();
        for (auto it = kAud.cbegin(); it != kAud.cend(); ++it)
            dialog->setProperty(it.key().toUtf8(), it.value());
        return dialog;
    }
    int puts() const { return m_world->api->count("PUT", "/wallet"); }

    ShopWorld *m_world = nullptr;
    FakeOpener *m_opener = nullptr;
    std::unique_ptr<BannerRoot> m_banners;
};

void TstWalletScreenController::init()
{
    m_world = new ShopWorld;
    m_world->makeProvider();
    m_banners = std::make_unique<BannerRoot>();
}

void TstWalletScreenController::cleanup()
{
    // No test leaves a request behind for the next.
    m_world->run(m_world->withdrawalSettled(), true);
    m_banners.reset();
    QTest::qWait(20);
    m_world->end();
}

void TstWalletScreenController::snapshotAndFilter()
{
    WalletScreenController *screen = makeScreen();
    screen->rebuild();
    QVERIFY(screen->rows().isEmpty());
    m_world->run(screen->reload());
    QCOMPARE(screen->walletId(), m_world->provider->walletId());
    QVERIFY(screen->showBreakdown());
    QCOMPARE(screen->balanceText(), formatAudCents(double(m_world->provider->walletBalance())));
    const int all = screen->rows().size();
    QCOMPARE(all, 7);
    QCOMPARE(m_world->api->count("GET", "/public/rule"), 1);
    const int requests = m_world->api->requests().size();

    screen->setFilter("debit");
    QStringList amounts;
    for (const QVariant &row : screen->rows())
        amounts << row.toMap().value("amountText").toString();
    QCOMPARE(amounts, (QStringList{"-A$79.99", "-A$3.50", "-A$500.00"}));
    QCOMPARE(screen->rows().first().toMap().value("title").toString(), QStringLiteral("Purchase"));
    QCOMPARE(screen->details(0).value("id").toString(), QStringLiteral("tx-1008"));
    QCOMPARE(screen->details(0).value("accent").toString(), QStringLiteral("#fff44336"));
    screen->setFilter("credit");
    QCOMPARE(screen->rows().size(), 4);
    screen->setFilter("all");
    QCOMPARE(screen->rows().size(), all);
    QCOMPARE(m_world->api->requests().size(), requests);

    // The provider's later changes wait for the next build...
    m_world->api->script("POST", "/wallet",
                         ShopWorld::answer(0, "ok", R"({"wallet_id":"w-1","balance":0,"currency":"AUD","transactions":[]})"));
    m_world->run(m_world->provider->loadWallet());
    QVERIFY(m_world->provider->walletTransactions().isEmpty());
    QCOMPARE(screen->rows().size(), all);
    screen->rebuild();
    QVERIFY(screen->rows().isEmpty());
    QCOMPARE(screen->listState(), QStringLiteral("empty"));
    m_world->run(screen->reload());
    QCOMPARE(screen->rows().size(), all);
    // ...but what it shows of an account goes with the account, at once.
    m_world->run(m_world->provider->logout(true));
    QVERIFY(screen->rows().isEmpty());
    QVERIFY(!screen->showBreakdown());
    QCOMPARE(screen->walletId(), QString());
    QCOMPARE(screen->balanceText(), QStringLiteral("\u2014"));
}

void TstWalletScreenController::knownListStaysWhileLoading()
{
    WalletScreenController *screen = makeScreen();
    // Built before its first load: the loading state, neither "No transactions found" nor
    // a zero balance.
    screen->rebuild();
    QVERIFY(screen->showSpinner());
    QCOMPARE(screen->listState(), QStringLiteral("loading"));
    QCOMPARE(screen->balanceState(), QStringLiteral("loading"));
    QCOMPARE(screen->balanceText(), QStringLiteral("\u2014"));
    QVERIFY(!screen->showBreakdown());
    m_world->run(screen->reload());
    QVERIFY(!screen->showSpinner());
    // A build while another load runs keeps what is known in view.
    m_world->api->script("GET", "/wallet", ShopWorld::delayed(m_world->demoReply("GET", "/wallet"), 200));
    auto loading = m_world->provider->loadWallet();
    QVERIFY(m_world->provider->isLoading());
    screen->rebuild();
    QVERIFY(!screen->showSpinner());
    QCOMPARE(screen->listState(), QStringLiteral("list"));
    QCOMPARE(screen->rows().size(), 7);
    QCOMPARE(screen->balanceState(), QStringLiteral("known"));
    QVERIFY(screen->showBreakdown());
    m_world->run(std::move(loading));
    QVERIFY(!m_world->provider->isLoading());
}

void TstWalletScreenController::outageNeverReadsAsNoTransactions_data()
{
    QTest::addColumn<QString>("outage");
    QTest::addColumn<bool>("known");
    for (const QString &outage : kOutages) {
        QTest::newRow(qPrintable(outage + QStringLiteral(", nothing known"))) << outage << false;
        QTest::newRow(qPrintable(outage + QStringLiteral(", the wallet known"))) << outage << true;
    }
}

// The service gone, refusing or held past the loads' time-out: the balance, its
// breakdown and the transactions known stay; with nothing known, the loading state
// while the loads are out and then the failure with its retry, never a zero balance or
// "No transactions found", and no withdrawal weighed against a balance not read. A
// refresh asked for says it failed, within a request's time-out; once the service
// answers, the retry brings the wallet.
void TstWalletScreenController::outageNeverReadsAsNoTransactions()
{
    QFETCH(QString, outage);
    QFETCH(bool, known);
    WalletScreenController *screen = makeScreen();
    const auto walletShown = [this, screen]() {
        QCOMPARE(screen->balanceState(), QStringLiteral("known"));
        QCOMPARE(screen->listState(), QStringLiteral("list"));
        QCOMPARE(screen->rows().size(), 7);
        QVERIFY(screen->showBreakdown());
        QVERIFY(m_world->provider->walletBalance() > 0);
        QCOMPARE(screen->balanceText(), formatAudCents(double(m_world->provider->walletBalance())));
    };
    QString balance = QStringLiteral("\u2014");
    if (known) {
        m_world->run(screen->reload(true));
        walletShown();
        balance = screen->balanceText();
        m_world->clock->advance(10s);
        QCOMPARE(banner(), QString());
    } else {
        screen->rebuild();
    }
    for (const auto &[method, route] : {std::pair<QByteArray, QByteArray>{"GET", "/wallet"}, {"POST", "/wallet"}, {"GET", "/public/rule"}})
        m_world->api->script(method, route, outageReply(outage), -1);
    const qint64 asked = m_world->clock->monotonicMicros();
    auto flow = ShopWorld::background(screen->reload(true));
    QTRY_VERIFY(m_world->api->count("GET", "/wallet") > (known ? 1 : 0));
    // Out for as long as it is held: the header spins over what is known, or the loading
    // state.
    if (outage == QLatin1String("held")) {
        QVERIFY(screen->refreshing());
        QCOMPARE(screen->listState(), known ? QStringLiteral("list") : QStringLiteral("loading"));
        QCOMPARE(screen->balanceState(), known ? QStringLiteral("known") : QStringLiteral("loading"));
        QCOMPARE(screen->balanceText(), balance);
    }
    m_world->finish(flow);
    // Told within the request's own time-out.
    QVERIFY(m_world->clock->monotonicMicros() - asked <= 31'000'000);
    QVERIFY(!screen->refreshing());
    QCOMPARE(banner(), QStringLiteral("Unable to connect to server"));
    if (known) {
        walletShown();
        QCOMPARE(screen->balanceText(), balance);
    } else {
        QCOMPARE(screen->listState(), QStringLiteral("failed"));
        QCOMPARE(screen->balanceState(), QStringLiteral("failed"));
        QCOMPARE(screen->balanceText(), QStringLiteral("\u2014"));
        QVERIFY(screen->rows().isEmpty());
        QVERIFY(!screen->showBreakdown());
        // No "Minimum withdrawal balance" for an available amount not read.
        m_world->clock->advance(10s);
        screen->withdraw();
        QCOMPARE(banner(), QStringLiteral("Unable to connect to server"));
        QVERIFY(m_opener->dialogs.isEmpty());
    }

    // The service answers again.
    m_world->api->clearScripts();
    m_world->clock->advance(10s);
    m_world->run(screen->reload(true), true);
    walletShown();
    QCOMPARE(banner(), QString());
}

void TstWalletScreenController::startGates_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("bannerText");

    QTest::newRow("at the minimum") << "" << qint64(50000) << true << "";
    QTest::newRow("one cent short") << "" << qint64(49999) << false << "Minimum withdrawal balance: A$500.00";
    QTest::newRow("rules loaded first") << "unloaded" << qint64(60000) << true << "";
    QTest::newRow("rules without a minimum") << "no-minimum" << qint64(49999) << false
                                             << "Minimum withdrawal balance: A$500.00";
    QTest::newRow("lower minimum") << "minimum-100" << qint64(100) << true << "";
    QTest::newRow("rules unavailable") << "rules-fail" << qint64(60000) << false
                                       << "Withdrawal fee information not available. Please try again later.";
    QTest::newRow("signed out") << "signed-out" << qint64(60000) << false << "Please login to continue";
}

void TstWalletScreenController::startGates()
{
    QFETCH(QString, setup);
    QFETCH(qint64, available);
    QFETCH(bool, opens);
    QFETCH(QString, bannerText);
    auto rule = [](const QByteArray &payout) {
        return ShopWorld::answer(0, "ok", R"({"rule":{"id":1,"default_commission_rates":[0.1],"referral_requirements":[0],)"
                                          R"("revenue_requirements":[0])" + payout + "}}");
    };
    if (setup == "no-minimum")
        m_world->api->script("GET", "/public/rule", rule(R"(,"withdrawal_fee_config":200)"));
    else if (setup == "minimum-100")
        m_world->api->script("GET", "/public/rule", rule(R"(,"min_withdraw_config":100)"));
    else if (setup == "rules-fail")
        m_world->api->script("GET", "/public/rule", ShopWorld::answer(500, "down", "null", 500), -1);
    else if (setup == "signed-out")
        m_world->run(m_world->provider->logout(true));
    WalletScreenController *screen = makeScreen();
    if (setup.isEmpty())
        m_world->run(m_world->provider->loadReferralRules());
    const int rulesBefore = m_world->api->count("GET", "/public/rule");
    m_world->run(screen->startWithdrawal(available));
    QCOMPARE(m_opener->dialogs.size(), opens ? 1 : 0);
    QCOMPARE(screen->dialogOpen(), opens);
    QCOMPARE(banner(), bannerText);
    if (setup == "unloaded")
        QCOMPARE(m_world->api->count("GET", "/public/rule"), rulesBefore + 1);
    if (opens) {
        QCOMPARE(m_opener->dialogs.first()->amountCents(), available);
        QCOMPARE(m_opener->dialogs.first()->selectedCode(), QStringLiteral("AUD"));
    }
}

void TstWalletScreenController::twoPressesOneDialog()
{
    WalletScreenController *screen = makeScreen();
    // The first press waits for the rules; a second one meanwhile does nothing.
    m_world->api->script("GET", "/public/rule", ShopWorld::delayed(m_world->demoReply("GET", "/public/rule"), 200));
    auto first = screen->startWithdrawal(60000);
    m_world->run(screen->startWithdrawal(60000));
    m_world->run(std::move(first));
    QCOMPARE(m_opener->dialogs.size(), 1);
    // Nor while the dialog is open.
    m_world->run(screen->startWithdrawal(60000));
    QCOMPARE(m_opener->dialogs.size(), 1);
    m_opener->dismissLast();
    QVERIFY(!screen->dialogOpen());
    m_world->run(screen->startWithdrawal(60000));
    QCOMPARE(m_opener->dialogs.size(), 2);
}

void TstWalletScreenController::submitOutcomes_data()
{
    QTest::addColumn<ScriptedReply>("reply"); // empty body: the demo answer
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("bannerText");

    QTest::newRow("accepted") << ScriptedReply() << true << "Withdrawal request submitted successfully";
    QTest::newRow("refused") << ShopWorld::answer(400, "Bank account rejected", "null", 400) << false
                             << "Bank account rejected";
    QTest::newRow("refused without a message") << ShopWorld::answer(7, "") << false << "Something went wrong";
    // Code 0 is the service's acceptance whatever its data: the money is on its way, and
    // an open dialog would invite the same withdrawal again.
    QTest::newRow("accepted, data a list") << ShopWorld::answer(0, "ok", "[1]") << true
                                           << "Withdrawal request submitted successfully";
    QTest::newRow("accepted, data a text") << ShopWorld::answer(0, "ok", R"("queued")") << true
                                           << "Withdrawal request submitted successfully";
    QTest::newRow("accepted, data a number") << ShopWorld::answer(0, "ok", "7") << true
                                             << "Withdrawal request submitted successfully";
    QTest::newRow("accepted without data") << ShopWorld::answer(0, "ok") << true
                                           << "Withdrawal request submitted successfully";
}

void TstWalletScreenController::submitOutcomes()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, closes);
    QFETCH(QString, bannerText);
    LogCapture::start();
    WalletScreenController *screen = makeScreen();
    WithdrawalDialogController *dialog = openFilledDialog(screen);
    QVERIFY(dialog);
    if (!reply.body.isEmpty())
        m_world->api->script("PUT", "/wallet", reply);
    const int walletReads = m_world->api->count("GET", "/wallet");
    m_world->run(dialog->submitFlow());
    QCOMPARE(puts(), 1);
    QCOMPARE(m_opener->closed, closes ? 1 : 0);
    QCOMPARE(banner(), bannerText);
    const LoggedRequest sent = m_world->last("PUT", "/wallet");
    QCOMPARE(sent.body, QByteArray(R"({"name":"Ann Lee","account":"062000 12345678","address":"1 George St",)"
                                   R"("city":"Sydney","post":"NSW 2000","target_currency":"AUD"})"));
    if (closes) {
        // One reload of the wallet and the rules; the demo service has paid it all out.
        QTRY_COMPARE(m_world->api->count("GET", "/wallet"), walletReads + 1);
        if (reply.body.isEmpty())
            QTRY_COMPARE(m_world->provider->availableBalance(), qint64(0));
    } else {
        QVERIFY(!dialog->busy());
        QVERIFY(dialog->canSubmit());
    }
    // No bank detail reaches a log line.
    for (const QString &line : LogCapture::taken())
        for (const char *detail : {"062000", "12345678", "George", "Ann Lee"})
            QVERIFY2(!line.contains(QLatin1String(detail)), qPrintable(line));
    LogCapture::stop();
}

// The transactions had not loaded when the form was sent, and cannot be read now either:
// without them a withdrawal could not be told from an earlier one, so none is sent, and
// the form stays for another try.
void TstWalletScreenController::listNotReadBeforeTheSubmitSendsNothing()
{
    WalletScreenController *screen = makeScreen();
    m_world->api->script("POST", "/wallet", ShopWorld::answer(500, "db down", "null", 500), 2);
    WithdrawalDialogController *dialog = openFilledDialog(screen);
    QVERIFY(dialog);
    QVERIFY(!m_world->provider->walletTransactionsLoad().known);
    const int lists = m_world->api->count("POST", "/wallet");
    m_world->run(dialog->submitFlow());
    QCOMPARE(m_world->api->count("POST", "/wallet"), lists + 1);
    QCOMPARE(puts(), 0);
    QCOMPARE(banner(), QStringLiteral("Unable to connect to server"));
    QVERIFY(!m_world->provider->settlements().withdrawalOpen());
    QVERIFY(dialog->canSubmit());
    // Readable again: the next submit reads it first, then sends.
    m_world->run(dialog->submitFlow());
    QCOMPARE(m_world->api->count("POST", "/wallet"), lists + 2);
    QCOMPARE(puts(), 1);
}

// The dialog dismissed and the screen left while the answer is on its way: the success
// is still told on the root view and the wallet and rules reload once.
void TstWalletScreenController::successAfterTheScreenWent()
{
    WalletScreenController *screen = makeScreen();
    WithdrawalDialogController *dialog = openFilledDialog(screen);
    m_world->api->script("PUT", "/wallet", ShopWorld::held(m_world->demoReply("PUT", "/wallet")));
    auto submitting = dialog->submitFlow();
    QTRY_COMPARE(m_world->api->heldCount(), 1);
    m_opener->dismissLast();
    screen->dispose();
    delete screen;
    QCOMPARE(m_world->api->releaseHeld(), 1);
    const int walletReads = m_world->api->count("GET", "/wallet");
    const int rules = m_world->api->count("GET", "/public/rule");
    m_world->run(std::move(submitting));
    QCOMPARE(banner(), QStringLiteral("Withdrawal request submitted successfully"));
    QTRY_COMPARE(m_world->api->count("GET", "/wallet"), walletReads + 1);
    QTest::qWait(100);
    QCOMPARE(m_world->api->count("GET", "/wallet"), walletReads + 1);
    QCOMPARE(m_world->provider->availableBalance(), qint64(0));
    Q_UNUSED(rules);
}

void TstWalletScreenController::oneRequestAtATime()
{
    WalletScreenController *screen = makeScreen();
    WithdrawalDialogController *dialog = openFilledDialog(screen);
    m_world->api->script("PUT", "/wallet", ShopWorld::held(m_world->demoReply("PUT", "/wallet")));
    auto submitting = dialog->submitFlow();
    QVERIFY(dialog->busy() && !dialog->canSubmit());
    // A second submit of the same dialog sends nothing.
    m_world->run(dialog->submitFlow());
    // Nor does the wallet's own submit, nor a press of Withdraw once the dialog was
    // dismissed: it opens no second dialog while the first request is out.
    const WithdrawalValues typed = dialog->values();
    m_opener->dismissLast();
    m_world->run(screen->submitWithdrawal(typed, nullptr));
    m_world->run(screen->startWithdrawal(60000));
    QCOMPARE(m_opener->dialogs.size(), 1);
    QTRY_COMPARE(m_world->api->heldCount(), 1);
    QCOMPARE(m_world->api->releaseHeld(), 1);
    m_world->run(std::move(submitting));
    QCOMPARE(puts(), 1);
    // The answer gives Withdraw back.
    QTRY_VERIFY(screen->withdrawEnabled());
}

void TstWalletScreenController::lateAnswersAfterTheRunnersLimit_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("late success") << true;
    QTest::newRow("late refusal") << false;
}

// No endpoint is known yet and the identity probe takes 5 s of virtual time, so the
// answer comes after 30 s: no limit of the screen's own reads it as a failure first.
void TstWalletScreenController::lateAnswersAfterTheRunnersLimit()
{
    QFETCH(bool, accepted);
    WalletScreenController *screen = makeScreen();
    WithdrawalDialogController *dialog = openFilledDialog(screen);
    QVERIFY(dialog);
    m_world->api->script("PUT", "/wallet",
                         ShopWorld::held(accepted ? m_world->demoReply("PUT", "/wallet")
                                                  : ShopWorld::answer(400, "Too late", "null", 400)));
    m_world->network->setBaseUrl(std::nullopt);
    QVERIFY(!m_world->client->hasEndpoint());
    m_world->api->script("GET", "/ed25519.pub", ShopWorld::held(m_world->demoReply("GET", "/ed25519.pub")));
    auto submitting = dialog->submitFlow();
    QTRY_COMPARE(m_world->api->heldCount(), 1);
    QVERIFY(m_world->writesLanded());
    m_world->clock->advance(5s);
    QCOMPARE(m_world->api->releaseHeld(), 1);
    QTRY_COMPARE(m_world->api->heldCount(), 1);
    QCOMPARE(puts(), 1);
    QVERIFY(m_world->writesLanded());
    m_world->clock->advance(25s);
    QCOMPARE(banner(), QString());
    QVERIFY(dialog->busy() && !dialog->canSubmit());
    QCOMPARE(m_world->api->releaseHeld(), 1);
    m_world->run(std::move(submitting));
    QCOMPARE(banner(), accepted ? QStringLiteral("Withdrawal request submitted successfully") : QStringLiteral("Too late"));
    QCOMPARE(m_opener->closed, accepted ? 1 : 0);
    if (!accepted)
        QVERIFY(!dialog->busy() && dialog->canSubmit());
    QCOMPARE(puts(), 1);
}

void TstWalletScreenController::unansweredWithdrawalIsSettled_data()
{
    QTest::addColumn<ScriptedReply>("reply"); // what PUT /wallet answers
    QTest::addColumn<bool>("taken");          // the service paid it out all the same
    QTest::addColumn<bool>("readsRefused");   // the service refuses to show the transactions

    QTest::newRow("no answer in time, not taken") << ScriptedReply::hang() << false << false;
    QTest::newRow("no answer in time, taken") << ScriptedReply::hang().takenByBook() << true << false;
    QTest::newRow("connection reset, not taken") << ScriptedReply::reset() << false << false;
    QTest::newRow("connection reset, taken") << ScriptedReply::reset().takenByBook() << true << false;
    QTest::newRow("a gateway's page, taken")
        << ScriptedReply::raw(502, "<html><body>502 Bad Gateway</body></html>", "text/html").takenByBook() << true
        << false;
    QTest::newRow("an answer cut short, taken")
        << ScriptedReply::raw(200, R"({"code":0,"message":"o)", "application/json").takenByBook() << true << false;
    QTest::newRow("a time-out envelope, not taken") << ShopWorld::answer(408, "Request timeout", "null", 408) << false
                                                    << false;
    // No record to read will ever say: told at once that it could not be confirmed.
    QTest::newRow("connection reset, taken, the records refused") << ScriptedReply::reset().takenByBook() << true
                                                                  << true;
}

// The client stops waiting, or hears nothing the service wrote: no failure, no second
// withdrawal of the same money, the form kept, and the wallet's records tell how it ended.
void TstWalletScreenController::unansweredWithdrawalIsSettled()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, taken);
    QFETCH(bool, readsRefused);
    WalletScreenController *screen = makeScreen();
    WithdrawalDialogController *dialog = openFilledDialog(screen);
    QVERIFY(dialog);
    if (readsRefused)
        m_world->api->script("POST", "/wallet", ShopWorld::answer(403, "Forbidden", "null", 403), -1);
    const qint64 sentAt = m_world->clock->monotonicMicros();
    const qint64 before = m_world->provider->availableBalance();
    QVERIFY(before > 0);
    m_world->api->script("PUT", "/wallet", reply);
    auto submitting = dialog->submitFlow();
    QTRY_COMPARE(puts(), 1);
    // The client's time limit for an answer.
    if (reply.kind == ScriptedReply::Kind::hang) {
        QVERIFY(m_world->writesLanded());
        m_world->clock->advance(30s);
    }
    m_world->run(std::move(submitting));
    QCOMPARE(banner(), QString());
    QCOMPARE(m_opener->closed, 0);
    QVERIFY(dialog->confirming());
    QVERIFY(dialog->busy() && !dialog->canSubmit());
    QCOMPARE(dialog->confirmingText(), QStringLiteral("Confirming your withdrawal..."));
    QVERIFY(screen->confirming());
    QCOMPARE(dialog->name(), QStringLiteral("Ann Lee"));
    // Nothing sends it again meanwhile: not this dialog, nor one the wallet would open.
    m_world->run(dialog->submitFlow());
    m_world->run(screen->submitWithdrawal(dialog->values(), dialog));
    m_opener->dismissLast();
    m_world->run(screen->startWithdrawal(before));
    QCOMPARE(m_opener->dialogs.size(), 1);
    QCOMPARE(puts(), 1);
    // The records, read after a pause, settle it.
    m_world->run(m_world->withdrawalSettled(), true);
    QVERIFY(!screen->confirming());
    if (readsRefused)
        QVERIFY(m_world->clock->monotonicMicros() - sentAt < std::chrono::microseconds(1min).count());
    // No trace within the window is no refusal: told as not confirmed, never as not made.
    QCOMPARE(banner(), taken && !readsRefused ? QStringLiteral("Withdrawal request submitted successfully")
                             : QStringLiteral("We could not confirm whether your withdrawal was made. Please check the "
                                              "transaction history of your wallet before you withdraw again."));
    QTRY_COMPARE(m_world->provider->availableBalance(), taken ? qint64(0) : before);
    QCOMPARE(puts(), 1);
}

// Still being confirmed, the dialog stays open and disabled with what was typed, and
// the settlement closes it once the money is known to have left.
void TstWalletScreenController::settledWhileTheDialogIsOpen_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("taken: the dialog closes") << true;
    QTest::newRow("not taken: the form is back, as typed") << false;
}

void TstWalletScreenController::settledWhileTheDialogIsOpen()
{
    QFETCH(bool, taken);
    WalletScreenController *screen = makeScreen();
    WithdrawalDialogController *dialog = openFilledDialog(screen);
    QVERIFY(dialog);
    m_world->api->script("PUT", "/wallet", taken ? ScriptedReply::reset().takenByBook() : ScriptedReply::reset());
    m_world->run(dialog->submitFlow());
    QVERIFY(dialog->confirming());
    m_world->run(m_world->withdrawalSettled(), true);
    QCOMPARE(m_opener->closed, taken ? 1 : 0);
    if (!taken) {
        QTRY_VERIFY(dialog && !dialog->busy());
        QVERIFY(!dialog->confirming());
        QVERIFY(dialog->canSubmit());
        QCOMPARE(dialog->values().account, QStringLiteral("062000 12345678"));
    }
    QCOMPARE(puts(), 1);
}

void TstWalletScreenController::withdrawStaysOffWhileOneIsOpen_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("its request out") << "request out";
    QTest::newRow("its answer lost, the records being read") << "records";
    QTest::newRow("the wallet opened again while the records are read") << "screen again";
}

// Money that may be on its way out is not offered again: with the dialog dismissed,
// Withdraw is off and opens nothing, on this wallet and on one opened anew, until the
// service's answer or its records say how the withdrawal ended.
void TstWalletScreenController::withdrawStaysOffWhileOneIsOpen()
{
    QFETCH(QString, moment);
    WalletScreenController *screen = makeScreen();
    WithdrawalDialogController *dialog = openFilledDialog(screen);
    QVERIFY(dialog);
    QVERIFY(screen->withdrawEnabled());
    const qint64 available = screen->availableBalance();
    const bool held = moment == QLatin1String("request out");
    m_world->api->script("PUT", "/wallet",
                         held ? ShopWorld::held(m_world->demoReply("PUT", "/wallet")) : ScriptedReply::reset().takenByBook());
    auto submitting = dialog->submitFlow();
    QTRY_COMPARE(puts(), 1);
    if (held)
        QTRY_COMPARE(m_world->api->heldCount(), 1);
    else
        m_world->run(std::move(submitting));
    // The user taps outside the dialog and presses Withdraw again.
    m_opener->dismissLast();
    if (moment == QLatin1String("screen again")) {
        screen->dispose();
        screen = makeScreen();
        m_world->run(screen->reload());
    }
    const int dialogs = int(m_opener->dialogs.size());
    QVERIFY(!screen->withdrawEnabled());
    QVERIFY(screen->confirming());
    screen->withdraw();
    m_world->run(screen->startWithdrawal(available));
    QCOMPARE(int(m_opener->dialogs.size()), dialogs);
    QCOMPARE(banner(), QString());
    QCOMPARE(puts(), 1);

    if (held) {
        QCOMPARE(m_world->api->releaseHeld(), 1);
        m_world->run(std::move(submitting));
    } else {
        m_world->run(m_world->withdrawalSettled(), true);
    }
    QTRY_COMPARE(banner(), QStringLiteral("Withdrawal request submitted successfully"));
    QTRY_VERIFY(screen->withdrawEnabled());
    QVERIFY(!screen->confirming());
    QCOMPARE(puts(), 1);
}

void TstWalletScreenController::lateAnswerAfterAnotherSignIn()
{
    WalletScreenController *screen = makeScreen();
    WithdrawalDialogController *dialog = openFilledDialog(screen);
    m_world->api->script("PUT", "/wallet", ShopWorld::held(m_world->demoReply("PUT", "/wallet")));
    auto submitting = dialog->submitFlow();
    QTRY_COMPARE(m_world->api->heldCount(), 1);
    QVERIFY(screen->withdrawalPending());
    m_world->switchSession(QStringLiteral("other-token"));
    // The next account's wallet neither waits for the last one's request nor shows it.
    QVERIFY(!screen->withdrawalPending());
    QCOMPARE(m_world->api->releaseHeld(), 1);
    const int walletReads = m_world->api->count("GET", "/wallet");
    m_world->run(std::move(submitting));
    QTest::qWait(100);
    QCOMPARE(banner(), QString());
    QCOMPARE(m_opener->closed, 0);
    QCOMPARE(m_world->api->count("GET", "/wallet"), walletReads);
    QCOMPARE(m_world->provider->walletId(), QString());
}

void TstWalletScreenController::balanceFontSize_data()
{
    QTest::addColumn<double>("fullSize");
    QTest::addColumn<double>("fullWidth");
    QTest::addColumn<double>("available");
    QTest::addColumn<int>("size");
    QTest::newRow("fits: full size") << 34.0 << 200.0 << 318.0 << 34;
    QTest::newRow("exactly fits") << 34.0 << 318.0 << 318.0 << 34;
    QTest::newRow("a fractional full size rounds") << 30.6 << 200.0 << 318.0 << 31;
    QTest::newRow("twice too wide: half, rounded down") << 34.0 << 636.0 << 318.0 << 17;
    QTest::newRow("a little too wide: never above the fit") << 34.0 << 320.0 << 318.0 << 33;
    QTest::newRow("far too wide: at least one pixel") << 34.0 << 100000.0 << 10.0 << 1;
    QTest::newRow("not laid out yet: full size") << 34.0 << 500.0 << 0.0 << 34;
    QTest::newRow("no text: full size") << 34.0 << 0.0 << 318.0 << 34;
}

void TstWalletScreenController::balanceFontSize()
{
    QFETCH(double, fullSize);
    QFETCH(double, fullWidth);
    QFETCH(double, available);
    QFETCH(int, size);
    WalletScreenController screen;
    QCOMPARE(screen.balanceFontSize(fullSize, fullWidth, available), size);
}

QTEST_MAIN(TstWalletScreenController)
#include "tst_walletscreencontroller.moc"
