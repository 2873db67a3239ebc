// The rating dialog's controller against the local service on virtual time, with the
// rating calls of ApiService beneath it: the stored stars after the first frame, a tap
// that sends at once, the two haptic impulses of an accepted rating with its banner on
// the root view, and a refused one that keeps the dialog open.

#include "haptics.h"
#include "localizationscope.h"
#include "ratingdialogcontroller.h"
#include "screenroot.h"
#include "tst_shop_support.h"
#include "zelmessenger.h"

#include <QSignalSpy>
#include <QTest>

// Drives RatingDialogController and the service's rating calls with scripted answers, then checks
// the dialog's state, its banners, the recorded haptics and the requests sent. Dialog tests make a
// ShopWorld, script /review where an answer is needed, and call makeDialog(), whose two banner
// hosts show where a message landed. A flow is either run to its end with w.run() or started
// through collect(), so that the test can act while the answer is still on its way. init() and
// cleanup() set and clear the process-wide hooks around every run. Declaring the metatype lets
// ScriptedReply be a table column.
Q_DECLARE_METATYPE(ScriptedReply)

class TstRatingDialogController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void serviceMaps_data();
    void serviceMaps();
    void storedRatingLightsItsStars_data();
    void storedRatingLightsItsStars();
    void acceptedRatingClosesAndThanksOnTheRootView();
    void refusedRatingKeepsTheStarsAndTheDialog_data();
    void refusedRatingKeepsTheStarsAndTheDialog();
    void secondTapWhileSendingIsIgnored();
    void signedOutOpensEmptyAndFailsOnATap();
    void withoutProvider();
    void closedDialogIsLeftAlone();

private:
    // The root view with its banner host, and the dialog inside it with a host of its
    // own, both under a German catalogue.
    RatingDialogController &makeDialog(ApiProvider *provider)
    {
        // Also fills m_rootHost. Both host pointers belong to the latest dialog and mean nothing
        // before this call.
        m_root = makeScreenRoot(m_rootHost, QStringLiteral("de"));
        // The dialog hangs below the root and the controller below the dialog, so deleting m_root
        // in cleanup() takes them all down.
        auto *dialog = new QObject(m_root);
        m_dialogHost = instantBannerHost(dialog);
        // The lambda holds a copy of the raw pointer, so cleanup() has to remove the provider
        // before it deletes the root.
        ZelMessenger::setRootContextProvider([root = m_root] { return root; });
        auto *controller = new RatingDialogController(dialog);
        controller->setApiProvider(provider);
        return *controller;
    }
    // The message counts only while the banner is active, so a text left in an inactive host reads
    // as empty.
    static QString shown(const BannerHostModel *host) { return host->active() ? host->message() : QString(); }

    QObject *m_root = nullptr;
    BannerHostModel *m_rootHost = nullptr;
    BannerHostModel *m_dialogHost = nullptr;
    RecordingHaptics m_haptics;
};

namespace {

// These match the German catalogue that makeDialog() asks for. Another language there needs other
// texts here.
const QString kThanks = QStringLiteral("Danke für Ihre Bewertung!");
const QString kFailed = QStringLiteral("Bewertung konnte nicht gesendet werden. Bitte versuchen Sie es erneut.");

ShopWorld &world(bool signedIn = true)
{
    return ShopWorld::make(signedIn);
}

} // namespace

void TstRatingDialogController::init()
{
    // The recorder is a member and outlives each run, so impulses of the previous row would
    // otherwise be counted again.
    m_haptics.clear();
    setAppHaptics(&m_haptics);
}

// The order matters: the root provider goes before the root it points to, and the clock is taken
// away last, so whatever still runs during the short wait finds it in place.
void TstRatingDialogController::cleanup()
{
    ZelMessenger::setRootContextProvider(nullptr);
    delete m_root;
    // Tests that never build a dialog come through here too. Deleting null does nothing, but a
    // stale pointer would be deleted twice.
    m_root = nullptr;
    setAppHaptics(nullptr);
    resetSharedHttpClient();
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstRatingDialogController::serviceMaps_data()
{
    QTest::addColumn<bool>("submit");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariant>("stars"); // of "data"; invalid: data null

    // Fills the column for the signed-out rows. Those must end before any request, so this reply
    // is never meant to arrive.
    const ScriptedReply none = ShopWorld::answer(0, "unused");
    QTest::newRow("read: signed out") << false << false << none << qint64(401) << "error" << "Not authenticated"
                                      << QVariant();
    QTest::newRow("read: stored stars") << false << true << ShopWorld::answer(0, "ok", R"({"stars":3})") << qint64(0)
                                        << "success" << "Rating retrieved successfully" << QVariant(qint64(3));
    // An answer without data is still a success: not having rated yet is no error, it only leaves
    // the stars out.
    QTest::newRow("read: no rating yet") << false << true << ShopWorld::answer(0, "ok") << qint64(0) << "success"
                                         << "Rating retrieved successfully" << QVariant();
    // With an empty message from the service each call puts in its own fixed text, one for reading
    // and another for sending.
    QTest::newRow("read: refused without a text") << false << true << ShopWorld::answer(500, "", "null", 500)
                                                  << qint64(500) << "error" << "Failed to get rating" << QVariant();
    QTest::newRow("send: signed out") << true << false << none << qint64(401) << "error" << "Not authenticated"
                                      << QVariant();
    QTest::newRow("send: accepted") << true << true << ShopWorld::answer(0, "ok", R"({"stars":2})") << qint64(0)
                                    << "success" << "Rating submitted successfully" << QVariant(qint64(2));
    // A text from the service takes precedence over the fixed one.
    QTest::newRow("send: the service's text") << true << true << ShopWorld::answer(422, "Stars out of range", "null", 422)
                                              << qint64(422) << "error" << "Stars out of range" << QVariant();
    QTest::newRow("send: refused without a text") << true << true << ShopWorld::answer(400, "", "null", 400)
                                                  << qint64(400) << "error" << "Failed to submit rating" << QVariant();
}

void TstRatingDialogController::serviceMaps()
{
    QFETCH(bool, submit);
    QFETCH(bool, signedIn);
    QFETCH(ScriptedReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(QVariant, stars);
    auto &w = world(signedIn);
    w.api->script(submit ? "POST" : "GET", "/review", reply);
    const QVariantMap result = submit ? w.run(w.service->submitRating(2)) : w.run(w.service->getRating());
    QCOMPARE(result.value("code").toLongLong(), code);
    QCOMPARE(result.value("status").toString(), status);
    QCOMPARE(result.value("message").toString(), message);
    // When data is null, toMap() gives an empty map and value() an invalid QVariant, which is what
    // the rows without stars expect.
    QCOMPARE(result.value("data").toMap().value("stars"), stars);
    // Signed out, the 401 is made on the client: nothing may reach the network.
    if (!signedIn)
        QCOMPARE(w.api->requests().size(), 0);
    if (submit && signedIn)
        QCOMPARE(w.last("POST", "/review").body, QByteArray(R"({"stars":2})"));
}

void TstRatingDialogController::storedRatingLightsItsStars_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("rating");

    QTest::newRow("four stars") << ShopWorld::answer(0, "ok", R"({"stars":4})") << 4;
    // The value is cut to whole stars: rounding would light five.
    QTest::newRow("4.6 stars light four") << ShopWorld::answer(0, "ok", R"({"stars":4.6})") << 4;
    QTest::newRow("no rating yet") << ShopWorld::answer(0, "ok", "{}") << 0;
    QTest::newRow("the service is down") << ShopWorld::answer(503, "Maintenance", "null", 503) << 0;
    // The reply succeeds but its data is a list, not a map. The dialog must treat it as no rating
    // rather than fail.
    QTest::newRow("an answer that is no rating") << ShopWorld::answer(0, "ok", "[5]") << 0;
}

void TstRatingDialogController::storedRatingLightsItsStars()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(int, rating);
    auto &w = world();
    w.api->script("GET", "/review", reply);
    RatingDialogController &dialog = makeDialog(w.provider);
    // The dialog counts as loading from the start, before the first frame has triggered anything.
    QVERIFY(dialog.loading());
    QCOMPARE(dialog.rating(), 0);
    dialog.firstFrame();
    // A second first frame must not load again: the count below allows a single GET.
    dialog.firstFrame();
    QTRY_VERIFY(!dialog.loading());
    QCOMPARE(dialog.rating(), rating);
    QCOMPARE(w.api->count("GET", "/review"), 1);
    // A failed load stays silent: the stars are left empty and neither host shows a banner, in the
    // rows with errors too.
    QVERIFY(!m_dialogHost->active());
    QVERIFY(!m_rootHost->active());
}

void TstRatingDialogController::acceptedRatingClosesAndThanksOnTheRootView()
{
    auto &w = world();
    w.api->script("GET", "/review", ShopWorld::answer(0, "ok", R"({"stars":4})"));
    RatingDialogController &dialog = makeDialog(w.provider);
    w.run(dialog.loadRatingFlow());
    QCOMPARE(dialog.rating(), 4);

    // The view destroys the dialog when it closes: so does this test.
    QPointer<RatingDialogController> alive(&dialog);
    // The controller's parent is the dialog object, so deleting it destroys the controller as
    // well.
    QObject *dialogItem = dialog.parent();
    int closes = 0;
    connect(&dialog, &RatingDialogController::closeRequested, this, [&] {
        ++closes;
        // Both impulses must have happened by the time the dialog is asked to close, the light one
        // for the tap and the medium one for the acceptance.
        QCOMPARE(m_haptics.kinds(), (QList<HapticKind>{HapticKind::LightImpact, HapticKind::MediumImpact}));
        // The controller dies inside its own signal, so the flow must not touch it once
        // closeRequested has been emitted.
        delete dialogItem;
    });
    w.run(dialog.submitFlow(2));
    QCOMPARE(closes, 1);
    QVERIFY(!alive);
    QCOMPARE(w.last("POST", "/review").body, QByteArray(R"({"stars":2})"));
    // The thanks must appear on the root view, because the dialog is gone by then.
    QCOMPARE(shown(m_rootHost), kThanks);
    QCOMPARE(m_rootHost->kind(), ZelMessengerType::Success);
}

void TstRatingDialogController::refusedRatingKeepsTheStarsAndTheDialog_data()
{
    QTest::addColumn<bool>("raises");
    QTest::addColumn<ScriptedReply>("reply");

    // Two ways to fail, one outcome: the service answers with an error, or the call itself raises.
    // In the second row the reply column is not used.
    QTest::newRow("refused") << false << ShopWorld::answer(400, "No", "null", 400);
    QTest::newRow("the client raises") << true << ShopWorld::answer(0, "unused");
}

void TstRatingDialogController::refusedRatingKeepsTheStarsAndTheDialog()
{
    QFETCH(bool, raises);
    QFETCH(ScriptedReply, reply);
    auto &w = world();
    w.api->script("GET", "/review", ShopWorld::answer(0, "ok", R"({"stars":3})"));
    if (raises)
        w.raiseFor(QStringLiteral("/review"));
    else
        w.api->script("POST", "/review", reply);
    RatingDialogController &dialog = makeDialog(w.provider);
    w.run(dialog.loadRatingFlow());
    QSignalSpy closed(&dialog, &RatingDialogController::closeRequested);
    w.run(dialog.submitFlow(5));
    // The tapped five stars stay lit. The display does not go back to the stored rating.
    QCOMPARE(dialog.rating(), 5);
    // The flag must be down again, or the second attempt below would be ignored like a tap during
    // sending.
    QVERIFY(!dialog.submitting());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(shown(m_dialogHost), kFailed);
    QCOMPARE(m_dialogHost->kind(), ZelMessengerType::Error);
    // The medium impulse belongs to an accepted rating, so a refusal leaves only the light one of
    // the tap.
    QCOMPARE(m_haptics.kinds(), QList<HapticKind>{HapticKind::LightImpact});
    // The dialog can be tried again.
    w.stopRaising();
    w.run(dialog.submitFlow(4));
    QCOMPARE(closed.count(), 1);
}

void TstRatingDialogController::secondTapWhileSendingIsIgnored()
{
    auto &w = world();
    // The delay keeps the first rating on its way while the further taps arrive.
    w.api->script("POST", "/review", ShopWorld::delayed(ShopWorld::answer(0, "ok", R"({"stars":3})"), 600));
    RatingDialogController &dialog = makeDialog(w.provider);
    w.run(dialog.loadRatingFlow());
    // Shared ownership lets the completion write its result even if a failed check has already
    // left this function.
    auto first = std::make_shared<Outcome<bool>>();
    collect(completion(dialog.submitFlow(3)), first);
    // Both values are set before any answer arrives: the flow marks itself as sending and lights
    // the stars straight away.
    QVERIFY(dialog.submitting());
    QCOMPARE(dialog.rating(), 3);
    dialog.submit(1);
    dialog.submit(6); // no such star
    QCOMPARE(dialog.rating(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(first->done, 10000);
    // One request and one pair of impulses show that the extra taps were dropped, not queued until
    // the first was done.
    QCOMPARE(w.api->count("POST", "/review"), 1);
    QCOMPARE(m_haptics.kinds(), (QList<HapticKind>{HapticKind::LightImpact, HapticKind::MediumImpact}));
}

void TstRatingDialogController::signedOutOpensEmptyAndFailsOnATap()
{
    auto &w = world(false);
    RatingDialogController &dialog = makeDialog(w.provider);
    w.run(dialog.loadRatingFlow());
    QVERIFY(!dialog.loading());
    QCOMPARE(dialog.rating(), 0);
    // The tap is accepted although nobody is signed in. The stars light up, no request goes out,
    // and the error banner tells the user.
    w.run(dialog.submitFlow(4));
    QCOMPARE(w.api->requests().size(), 0);
    QCOMPARE(dialog.rating(), 4);
    QVERIFY(!dialog.submitting());
    QCOMPARE(shown(m_dialogHost), kFailed);
}

void TstRatingDialogController::withoutProvider()
{
    auto &w = world();
    // Without a provider both flows must still come to an end: loading stops with no stars, and a
    // tap fails with the usual banner.
    RatingDialogController &dialog = makeDialog(nullptr);
    w.run(dialog.loadRatingFlow());
    QVERIFY(!dialog.loading());
    QCOMPARE(dialog.rating(), 0);
    w.run(dialog.submitFlow(2));
    QVERIFY(!dialog.submitting());
    QCOMPARE(shown(m_dialogHost), kFailed);
    QCOMPARE(w.api->requests().size(), 0);
}

void TstRatingDialogController::closedDialogIsLeftAlone()
{
    auto &w = world();
    w.api->script("GET", "/review", ShopWorld::delayed(ShopWorld::answer(0, "ok", R"({"stars":4})"), 500));
    w.api->script("POST", "/review", ShopWorld::delayed(ShopWorld::answer(0, "ok", R"({"stars":1})"), 500));
    RatingDialogController &dialog = makeDialog(w.provider);
    QSignalSpy changed(&dialog, &RatingDialogController::stateChanged);
    QSignalSpy closed(&dialog, &RatingDialogController::closeRequested);
    auto load = std::make_shared<Outcome<bool>>();
    // Both flows are started and left waiting on their delayed answers, so that disposal falls
    // between request and answer.
    collect(completion(dialog.loadRatingFlow()), load);
    auto send = std::make_shared<Outcome<bool>>();
    collect(completion(dialog.submitFlow(1)), send);
    // Taken after both flows have started, so their opening changes are not held against the
    // disposed dialog.
    const int changesBefore = int(changed.count());
    dialog.dispose();
    // The flows must still finish after dispose(), otherwise whoever waits for them would hang.
    QTRY_VERIFY_WITH_TIMEOUT(load->done && send->done, 10000);
    // Both answers report success, yet a disposed dialog may neither change its state nor ask to
    // close.
    QCOMPARE(changed.count(), changesBefore);
    QCOMPARE(closed.count(), 0);
    QVERIFY(!m_rootHost->active());
    // The light impulse came with the tap, before disposal. The medium one must be missing even
    // though the service accepted the rating.
    QCOMPARE(m_haptics.kinds(), QList<HapticKind>{HapticKind::LightImpact});
}

// The controller, its hosts and the haptics recorder work without a window, so a QCoreApplication
// is enough.
QTEST_GUILESS_MAIN(TstRatingDialogController)
#include "tst_ratingdialogcontroller.moc"
