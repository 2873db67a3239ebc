// The call runner: its 30 s limit on virtual time, the loading flag, banners only for a
// live view, and the user texts for raised errors.

#include "apicallrunner.h"
#include "apitestsupport.h"

#include <QTest>

using namespace std::chrono_literals;

// Checks how the call runner turns a coroutine's value, exception or delay into a result, loading
// changes, banners and callbacks. Each test gets a fresh virtual clock installed as the app's
// clock, and the calls sleep on it, so limits of many seconds pass without real waiting. Banners
// go to a list in the test object in place of a screen. init() installs the clock and the banner
// functions, and cleanup() must take both out again because they are global to the runner and the
// app.
class TstApiCallRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void userMessages_data();
    void userMessages();
    void successPassesValue();
    void slowCallTimesOutAndKeepsRunning();
    void raisedErrorBecomesUserText_data();
    void raisedErrorBecomesUserText();
    void feedbackOrder_data();
    void feedbackOrder();
    void feedbackCallbacksThatRaise();

private:
    // The app clock points at this object during a test. cleanup() unhooks it first, so the next
    // init() can replace it without leaving the app a dangling pointer.
    std::unique_ptr<VirtualClock> m_vclock;
    QStringList m_banners;
};

void TstApiCallRunner::init()
{
    m_vclock = std::make_unique<VirtualClock>();
    setAppClock(m_vclock.get());
    m_banners.clear();
    // Both kinds share one list, with a prefix to tell them apart, so a test can check kind, text
    // and order together. The functions capture this and must not outlive the test object.
    ApiCallRunner::setBanners({[this](QObject *, const QString &t) { m_banners << QStringLiteral("error:") + t; },
                               [this](QObject *, const QString &t) { m_banners << QStringLiteral("success:") + t; }});
}

void TstApiCallRunner::cleanup()
{
    ApiCallRunner::setBanners({});
    setAppClock(nullptr);
}

void TstApiCallRunner::userMessages_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("socket") << "SocketException: Connection refused" << "Network connection error. Please check your internet connection.";
    // The text fits both the socket rule and the 500 rule; the expected answer fixes that the
    // socket rule wins.
    QTest::newRow("socket before 500") << "SocketException: 500" << "Network connection error. Please check your internet connection.";
    QTest::newRow("timeout") << "TimeoutException after 0:00:30" << "Request timed out. Please try again.";
    QTest::newRow("format") << "FormatException: Unexpected character" << "Invalid data format received from server.";
    QTest::newRow("unauthorized") << "HTTP 401" << "Authentication failed. Please login again.";
    QTest::newRow("forbidden") << "Forbidden area" << "You do not have permission to perform this action.";
    // 140412 contains 404 in its middle, so the row fixes that codes are matched as plain
    // substrings and not as whole numbers.
    QTest::newRow("404 inside a number") << "order 140412 failed" << "The requested resource was not found.";
    QTest::newRow("server") << "Internal Server Error" << "Server error occurred. Please try again later.";
    QTest::newRow("balance") << "insufficient balance for order" << "Insufficient balance to complete this transaction.";
    // The prefix goes and the spaces at both ends are trimmed, leaving a text short enough to show
    // as it is.
    QTest::newRow("exception prefix removed") << "Exception:   Ticket limit reached  " << "Ticket limit reached";
    // This row and the next fix the length limit: 100 characters still pass unchanged, 101 give
    // way to the general text.
    QTest::newRow("exactly 100 characters") << QString(100, QLatin1Char('x')) << QString(100, QLatin1Char('x'));
    QTest::newRow("101 characters") << QString(101, QLatin1Char('x')) << "An error occurred. Please try again.";
    // In lower case the socket rule does not match, so the text passes through as its own message.
    QTest::newRow("case matters") << "socketexception" << "socketexception";
}

void TstApiCallRunner::userMessages()
{
    QFETCH(QString, error);
    QFETCH(QString, text);
    QCOMPARE(ApiCallRunner::userMessageFor(error), text);
}

void TstApiCallRunner::successPassesValue()
{
    QList<bool> loading;
    QObject view;
    auto call = []() -> QCoro::Task<int> {
        co_await sleepFor(1s);
        co_return 7;
    };
    // The last argument lets the helper advance the virtual clock, without which the one-second
    // sleep would never end.
    const auto result = valueOf(runToEnd(
        ApiCallRunner::run<int>(call, &view, [&loading](bool on) { loading << on; }), *m_vclock, true));
    QVERIFY(result.success);
    QCOMPARE(result.data, std::optional<int>(7));
    QVERIFY(!result.error);
    QCOMPARE(loading, (QList<bool>{true, false}));
    QVERIFY(m_banners.isEmpty());
}

void TstApiCallRunner::slowCallTimesOutAndKeepsRunning()
{
    bool finished = false;
    QList<bool> loading;
    QObject view;
    // The call writes to a local by reference, so it has to finish before this test returns; the
    // last advance below sees to that.
    auto call = [&finished]() -> QCoro::Task<int> {
        co_await sleepFor(31s);
        finished = true;
        co_return 1;
    };
    // The outcome is shared so the test can look at it between clock steps, which runToEnd() would
    // not allow.
    auto out = std::make_shared<Outcome<ApiResult<int>>>();
    collect(ApiCallRunner::run<int>(call, &view, [&loading](bool on) { loading << on; }), out);
    // The clock is stepped by hand around the 30 s limit: at 29 s nothing may have ended, at 30 s
    // the time-out must have come, while the call itself sleeps until 31 s.
    m_vclock->advance(29s);
    QVERIFY(!out->done);
    m_vclock->advance(1s);
    QTest::qWait(5);
    QVERIFY(out->done);
    const auto result = valueOf(*out);
    QVERIFY(!result.success);
    QCOMPARE(result.error, std::optional<QString>(QStringLiteral("Request timed out. Please try again.")));
    QCOMPARE(loading, (QList<bool>{true, false}));
    QCOMPARE(m_banners, QStringList{"error:Request timed out. Please try again."});
    // Not cancelled: the call runs to its end and its late value is dropped.
    QVERIFY(!finished);
    // 29 + 1 + 1 makes 31 s, the moment the call's own sleep ends.
    m_vclock->advance(1s);
    QVERIFY(finished);
}

void TstApiCallRunner::raisedErrorBecomesUserText_data()
{
    QTest::addColumn<bool>("withView");
    QTest::addColumn<bool>("viewGone");
    QTest::addColumn<bool>("showError");
    QTest::addColumn<int>("banners");
    QTest::newRow("live view") << true << false << true << 1;
    QTest::newRow("no banner asked") << true << false << false << 0;
    QTest::newRow("no view") << false << false << true << 0;
    QTest::newRow("view closed meanwhile") << true << true << true << 0;
}

void TstApiCallRunner::raisedErrorBecomesUserText()
{
    QFETCH(bool, withView);
    QFETCH(bool, viewGone);
    QFETCH(bool, showError);
    QFETCH(int, banners);
    auto *view = withView ? new QObject : nullptr;
    auto call = [view, viewGone]() -> QCoro::Task<int> {
        co_await sleepFor(1s);
        // The view dies after the runner was given it but before the error is raised, so the
        // runner has to notice the loss itself to show no banner.
        if (viewGone)
            delete view;
        throw UserFacingError(QStringLiteral("Ticket limit reached"));
    };
    const auto result = valueOf(runToEnd(ApiCallRunner::guard<int>(call, view, showError), *m_vclock, true));
    QVERIFY(!result.success);
    // The error text is the same in every row; only the banner depends on the view and on
    // showError.
    QCOMPARE(result.error, std::optional<QString>(QStringLiteral("Ticket limit reached")));
    QCOMPARE(m_banners.size(), banners);
    // Skipped when the call has already deleted the view. In the row without a view this deletes a
    // null pointer, which does nothing.
    if (!viewGone)
        delete view;
}

void TstApiCallRunner::feedbackOrder_data()
{
    QTest::addColumn<int>("kind"); // 0 value, 1 raise, 2 too slow
    QTest::addColumn<QStringList>("events");
    QTest::newRow("success") << 0 << QStringList{"banner:success:Ticket sent", "success:5", "done"};
    QTest::newRow("raised") << 1 << QStringList{"error:Server error occurred. Please try again later.", "done"};
    QTest::newRow("too slow") << 2 << QStringList{"error:Request timed out. Please try again.", "done"};
}

void TstApiCallRunner::feedbackOrder()
{
    QFETCH(int, kind);
    QFETCH(QStringList, events);
    QStringList seen;
    QObject view;
    auto call = [kind]() -> QCoro::Task<int> {
        // 40 s lies beyond the runner's 30 s limit, so kind 2 ends in the time-out; the other
        // kinds finish after 1 s.
        co_await sleepFor(kind == 2 ? 40s : 1s);
        if (kind == 1)
            throw std::runtime_error("HTTP 500");
        co_return 5;
    };
    runToEnd(completion(ApiCallRunner::runWithFeedback<int>(
                 call, &view, [&seen](const QString &t) { seen << QStringLiteral("error:") + t; },
                 [&seen]() { seen << QStringLiteral("done"); },
                 [&seen, this](const int &v) {
                     // Copying the banners shown so far into the event list proves the banner
                     // comes before the success callback. For kind 0 the list grows to
                     // "banner:success:Ticket sent", then "success:5", then "done".
                     for (const auto &b : m_banners)
                         seen << QStringLiteral("banner:") + b;
                     seen << QStringLiteral("success:") + QString::number(v);
                 },
                 QStringLiteral("Ticket sent"))),
             *m_vclock, true);
    QCOMPARE(seen, events);
}

void TstApiCallRunner::feedbackCallbacksThatRaise()
{
    QStringList seen;
    auto call = []() -> QCoro::Task<int> { co_return 1; };
    // A raising success callback reports through the error callback; a raising error
    // callback still lets the done callback run, then its error passes on.
    auto out = runToEnd(completion(ApiCallRunner::runWithFeedback<int>(
                            call, nullptr,
                            [&seen](const QString &t) {
                                // Noted before the throw, so the list shows that the callback ran
                                // even though it fails.
                                seen << QStringLiteral("error:") + t;
                                throw std::runtime_error("banner gone");
                            },
                            [&seen]() { seen << QStringLiteral("done"); },
                            [](const int &) { throw std::runtime_error("Exception: list is full"); }, QString())),
                        *m_vclock);
    // The success callback's "Exception: list is full" arrives with its prefix removed, and "done"
    // follows although the error callback raised.
    QCOMPARE(seen, (QStringList{"error:list is full", "done"}));
    QVERIFY(out.error);
    // The error that passes on is the second one, from the error callback; the first was already
    // used up as that callback's text.
    QCOMPARE(ApiCallRunner::errorText(out.error), QStringLiteral("banner gone"));
}

// No test needs a window, so a core application is enough; its event loop serves the qWait()
// calls.
QTEST_GUILESS_MAIN(TstApiCallRunner)
#include "tst_apicallrunner.moc"
