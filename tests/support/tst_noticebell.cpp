// The notice bell's controller and the seen-id store on virtual time: the badge, where a
// tap leads, when a popup check runs, what the popup shows and stores, the per-user
// lists capped at 200, a failing store and a restart showing nothing twice, and the
// count refreshes of several bells throttled to one a minute (against the local service).

#include "apistack.h"
#include "haptics.h"
#include "noticebellcontroller.h"
#include "noticeseenids.h"
#include "preferences.h"
#include "settingslist.h"
#include "sharedhttpclient.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

class FakeRouter : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void push(const QString &location) { pushed << location; }
    QStringList pushed;
};

struct FakeLifecycle : AppLifecycleSource
{
    std::map<int, std::function<void(AppLifecycleState)>> observers;
    int next = 0;
    Subscription observe(std::function<void(AppLifecycleState)> f) override
    {
        const int id = next++;
        observers.emplace(id, std::move(f));
        return Subscription([this, id] { observers.erase(id); });
    }
    void announce(AppLifecycleState state)
    {
        forEachObserver(observers, [state](const auto &observer) { observer(state); });
    }
};

// The provider's notices set by the test; the load, when faked, counts its calls and
// answers as told.
class BellProvider final : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    void hold(const QList<Notice> &notices, int count)
    {
        m_notices = notices;
        m_unreadNoticeCount = count;
        notify();
    }
    void setCount(int count)
    {
        m_unreadNoticeCount = count;
        notify();
    }
    // The count a check reads, without the notification that would build the bell.
    void setCountQuietly(int count) { m_unreadNoticeCount = count; }
    QCoro::Task<bool> loadNotices() override
    {
        ++loads;
        if (!fakeLoad) {
            auto real = ApiProvider::loadNotices();
            co_return co_await real;
        }
        if (nextList) {
            m_notices = *nextList;
            notify();
        }
        co_return loadAnswer;
    }
    bool fakeLoad = true;
    bool loadAnswer = true;
    std::optional<QList<Notice>> nextList;
    int loads = 0;
};

Notice notice(const QString &id, qint64 createdSeconds, bool read = false)
{
    Notice n;
    n.id = id;
    n.title = QStringLiteral("Title ") + id;
    n.content = QStringLiteral("Content ") + id;
    n.createdAt = DateTime::fromMicros(1767225600000000LL + createdSeconds * 1000000);
    n.isRead = read;
    return n;
}

struct Popup
{
    QVariantList notices;
    int further = 0;
    DialogResult *result = nullptr;
};

} // namespace

class TstNoticeBell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void badge_data();
    void badge();
    void tapLeadsBySignIn_data();
    void tapLeadsBySignIn();
    void popupCheckFollowsGrowth_data();
    void popupCheckFollowsGrowth();
    void popupShowsTheNewestAndStoresEveryCandidate();
    void equalTimesShowTheProviderFirst();
    void loadsOnlyForANewCount();
    void seenListKeepsTheLast200();
    void userKeys_data();
    void userKeys();
    void twoUsersKeepSeparateLists();
    void failingStoreShowsNoNoticeTwice();
    void restartShowsNothingAlreadySeen();
    void popupNotOpenedStoresNothing();
    void hiddenBellOpensNoPopup();
    void goneBellLeavesTheOpenPopupAlone();
    void throttledRefresh();
    void bellsShareOneRefreshAMinute();

private:
    BellProvider *makeProvider()
    {
        auto *p = new BellProvider(*m_service);
        m_providers.append(p);
        return p;
    }
    void signIn(const char *demoName, QVariantMap user = {})
    {
        Account *account = m_api->book().findDemo(demoName);
        QVERIFY(account);
        if (user.isEmpty())
            user = json::toVariant(Json::parse(account->userAnswer().dump())).toMap();
        m_service->setCurrentUser(user);
        m_service->setAuthToken(QString::fromStdString(m_api->book().demoToken(*account)));
        m_service->publishUser(user);
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    // A bell of the test: its popups are recorded and left open until the test closes them.
    NoticeBellController *makeBell(ApiProvider *provider)
    {
        auto *bell = new NoticeBellController(&m_owner);
        bell->setRouter(&m_router);
        bell->setLifecycleSource(&m_lifecycle);
        connect(bell, &NoticeBellController::popupRequested, this, [this, bell](const QVariantList &notices, int further) {
            if (!m_answerPopups)
                return;
            auto *result = new DialogResult(&m_owner);
            m_popups.append({notices, further, result});
            bell->popupOpened(result);
        });
        bell->setApiProvider(provider);
        return bell;
    }
    void settle() { QTest::qWait(20); }
    // Every answer of the service in and read. A request still out when a test moves the
    // app's clock meets its time-out there and goes again: one more on the service's count.
    void untilAnswered()
    {
        const std::shared_ptr<SharedHttpClient> http = sharedHttpClient();
        QTRY_VERIFY(http->inFlight() == 0 && http->openReplies() == 0);
        settle();
    }

    // Left alive at the end: a popup check or a load still waiting may resume into it.
    ApiStack m_stack{NetStack::End::leftAlive};
    VirtualClock *&m_clock = m_stack.clock;
    LocalService *&m_api = m_stack.api;
    ApiService *&m_service = m_stack.service;
    QList<BellProvider *> m_providers;
    InMemoryPreferencesStore *&m_prefs = m_stack.prefs;
    RecordingHaptics m_haptics;
    FakeRouter m_router;
    FakeLifecycle m_lifecycle;
    QObject m_owner;
    QList<Popup> m_popups;
    bool m_answerPopups = true;
};

void TstNoticeBell::init()
{
    QVERIFY(m_stack.open());
    NoticeSeenIds::setPreferences(m_prefs);
    NoticeBellShared::reset();
    setAppHaptics(&m_haptics);
    m_haptics.clear();
    m_router.pushed.clear();
    m_popups.clear();
    m_answerPopups = true;
}

void TstNoticeBell::cleanup()
{
    // Bells first: a popup check still waiting resumes into them.
    qDeleteAll(m_owner.children());
    m_providers.clear();
    NoticeSeenIds::setPreferences(nullptr);
    setAppHaptics(nullptr);
    m_stack.end();
}

void TstNoticeBell::badge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << false << "0";
    QTest::newRow("one") << 1 << true << "1";
    QTest::newRow("99") << 99 << true << "99";
    QTest::newRow("100") << 100 << true << "99+";
    QTest::newRow("a thousand") << 1000 << true << "99+";
}

void TstNoticeBell::badge()
{
    QFETCH(int, count);
    QFETCH(bool, badge);
    QFETCH(QString, text);
    signIn("member");
    BellProvider *provider = makeProvider();
    m_answerPopups = false;
    NoticeBellController *bell = makeBell(provider);
    QSignalSpy changed(bell, &NoticeBellController::stateChanged);
    provider->setCount(count);
    QCOMPARE(bell->hasBadge(), badge);
    QCOMPARE(bell->badgeText(), text);
    QCOMPARE(changed.size(), count == 0 ? 0 : 1);
}

void TstNoticeBell::tapLeadsBySignIn_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("withProvider");
    QTest::addColumn<QString>("location");
    QTest::newRow("signed in") << true << true << "/notices";
    QTest::newRow("signed out") << false << true << "/login";
    QTest::newRow("no provider") << true << false << "/login";
}

void TstNoticeBell::tapLeadsBySignIn()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, withProvider);
    QFETCH(QString, location);
    if (signedIn)
        signIn("member");
    m_answerPopups = false;
    NoticeBellController *bell = makeBell(withProvider ? makeProvider() : nullptr);
    bell->tapped();
    QCOMPARE(m_router.pushed, QStringList{location});
    QCOMPARE(m_haptics.kinds().size(), 1);
}

void TstNoticeBell::popupCheckFollowsGrowth_data()
{
    QTest::addColumn<int>("previousCount"); // -1: the bell's first build
    QTest::addColumn<int>("previousLength");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("checks");

    QTest::newRow("first build with a count") << -1 << 0 << 2 << 5 << true << true;
    QTest::newRow("first build without one") << -1 << 0 << 0 << 5 << true << false;
    QTest::newRow("first build signed out") << -1 << 0 << 2 << 5 << false << false;
    QTest::newRow("count 2 to 3, length stays") << 2 << 5 << 3 << 5 << true << true;
    QTest::newRow("count 3 to 2, length stays") << 3 << 5 << 2 << 5 << true << false;
    QTest::newRow("length grows, count stays") << 2 << 5 << 2 << 6 << true << true;
    QTest::newRow("nothing grows") << 2 << 5 << 2 << 5 << true << false;
    QTest::newRow("length grows, count 0") << 0 << 5 << 0 << 6 << true << false;
}

void TstNoticeBell::popupCheckFollowsGrowth()
{
    QFETCH(int, previousCount);
    QFETCH(int, previousLength);
    QFETCH(int, count);
    QFETCH(int, length);
    QFETCH(bool, signedIn);
    QFETCH(bool, checks);
    if (signedIn)
        signIn("member");
    BellProvider *provider = makeProvider();
    // Nothing to show, and a load that never succeeds: every check that runs loads.
    provider->loadAnswer = false;
    if (previousCount < 0) {
        provider->hold({}, count);
        makeBell(provider);
    } else {
        NoticeBellController *bell = makeBell(provider);
        provider->setCountQuietly(previousCount);
        bell->trackUnreadChange(signedIn, previousCount, previousLength);
        settle();
        provider->loads = 0;
        provider->setCountQuietly(count);
        bell->trackUnreadChange(signedIn, count, length);
    }
    settle();
    QCOMPARE(provider->loads, checks ? 1 : 0);
    QVERIFY(m_popups.isEmpty());
    QVERIFY(!NoticeBellShared::instance().popupShowing);
}

void TstNoticeBell::popupShowsTheNewestAndStoresEveryCandidate()
{
    signIn("member");
    BellProvider *provider = makeProvider();
    const QString key = NoticeSeenIds::key(provider);
    m_prefs->seed(key, QStringList{"seen"});
    provider->hold({notice("older", 10), notice("read", 50, true), notice("newer", 30), notice("seen", 40)}, 3);
    NoticeBellController *bell = makeBell(provider);
    settle();

    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].notices.size(), 1);
    const QVariantMap shown = m_popups[0].notices[0].toMap();
    QCOMPARE(shown.value("id").toString(), QStringLiteral("newer"));
    QCOMPARE(shown.value("title").toString(), QStringLiteral("Title newer"));
    QCOMPARE(m_popups[0].further, 1);
    // Stored while the popup is open; both candidates count as seen.
    QCOMPARE(m_prefs->getStringList(key), (QStringList{"seen", "newer", "older"}));
    QVERIFY(NoticeBellShared::instance().popupShowing);

    // View all: the notices screen, once the popup closed.
    m_popups[0].result->complete(NoticeBellController::kViewAll);
    settle();
    QCOMPARE(m_router.pushed, QStringList{"/notices"});
    QVERIFY(!NoticeBellShared::instance().popupShowing);

    // The next check finds nothing new.
    provider->setCount(4);
    settle();
    QCOMPARE(m_popups.size(), 1);
    Q_UNUSED(bell);
}

void TstNoticeBell::equalTimesShowTheProviderFirst()
{
    signIn("member");
    BellProvider *provider = makeProvider();
    provider->hold({notice("b", 20), notice("a", 20), notice("c", 5)}, 3);
    makeBell(provider);
    settle();
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].notices[0].toMap().value("id").toString(), QStringLiteral("b"));
    QCOMPARE(m_popups[0].further, 2);
    // Closed any other way: no navigation.
    m_popups[0].result->complete(QVariant());
    settle();
    QVERIFY(m_router.pushed.isEmpty());
}

void TstNoticeBell::loadsOnlyForANewCount()
{
    signIn("member");
    BellProvider *provider = makeProvider();
    m_prefs->seed(NoticeSeenIds::key(provider), QStringList{"a"});
    provider->hold({notice("a", 10)}, 1);
    NoticeBellController *bell = makeBell(provider);
    settle();
    // Everything seen: one load for this count, which finds nothing new.
    QCOMPARE(provider->loads, 1);
    QVERIFY(m_popups.isEmpty());
    QCOMPARE(NoticeBellShared::instance().popupLoadedCount, std::optional<int>(1));

    // The same count again (the list grew): no load.
    bell->trackUnreadChange(true, 1, 2);
    settle();
    QCOMPARE(provider->loads, 1);

    // A new count loads once and takes the candidates again.
    provider->nextList = QList<Notice>{notice("b", 20), notice("a", 10)};
    provider->setCount(2);
    settle();
    QCOMPARE(provider->loads, 2);
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(m_popups[0].notices[0].toMap().value("id").toString(), QStringLiteral("b"));
    QCOMPARE(m_popups[0].further, 0);
}

void TstNoticeBell::seenListKeepsTheLast200()
{
    signIn("member");
    QStringList stored;
    for (int i = 0; i < 200; ++i)
        stored << QStringLiteral("s%1").arg(i);
    BellProvider *provider = makeProvider();
    m_prefs->seed(NoticeSeenIds::key(provider), stored);
    provider->hold({notice("n1", 1), notice("n2", 2), notice("n3", 3)}, 3);
    makeBell(provider);
    settle();
    QCOMPARE(m_popups.size(), 1);
    const QStringList kept = m_prefs->getStringList(NoticeSeenIds::key(provider)).value_or(QStringList());
    QCOMPARE(kept.size(), 200);
    QCOMPARE(kept.first(), QStringLiteral("s3"));
    QCOMPARE(kept.mid(197), (QStringList{"n3", "n2", "n1"}));
}

void TstNoticeBell::userKeys_data()
{
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QString>("part"); // empty: the bare key

    QTest::newRow("uuid") << QVariantMap{{"uuid", "u-7"}, {"id", 3}} << "u-7";
    QTest::newRow("number id") << QVariantMap{{"id", 1004}} << "1004";
    QTest::newRow("text id") << QVariantMap{{"id", "1001"}} << "1001";
    QTest::newRow("no id") << QVariantMap{{"name", "x"}} << "";
}

void TstNoticeBell::userKeys()
{
    QFETCH(QVariantMap, user);
    QFETCH(QString, part);
    signIn("member", user);
    BellProvider *provider = makeProvider();
    const QString base = Settings::key(Setting::NoticePopupSeenIds);
    QCOMPARE(base, QStringLiteral("ombrask.vantorel.v1.notice_popup_seen_ids"));
    QCOMPARE(NoticeSeenIds::key(provider), part.isEmpty() ? base : base + QLatin1Char('.') + part);
}

void TstNoticeBell::twoUsersKeepSeparateLists()
{
    signIn("member");
    BellProvider *provider = makeProvider();
    const QString memberKey = NoticeSeenIds::key(provider);
    provider->hold({notice("n", 1)}, 1);
    makeBell(provider);
    settle();
    QCOMPARE(m_popups.size(), 1);
    m_popups[0].result->complete(QVariant());
    settle();

    // Another user on this machine is shown the same notice.
    signIn("email");
    BellProvider *other = makeProvider();
    const QString mailKey = NoticeSeenIds::key(other);
    QVERIFY(memberKey != mailKey);
    other->hold({notice("n", 1)}, 1);
    makeBell(other);
    settle();
    QCOMPARE(m_popups.size(), 2);
    QCOMPARE(m_prefs->getStringList(memberKey), QStringList{"n"});
    QCOMPARE(m_prefs->getStringList(mailKey), QStringList{"n"});
}

void TstNoticeBell::failingStoreShowsNoNoticeTwice()
{
    signIn("member");
    m_prefs->setFailWrites(true);
    BellProvider *provider = makeProvider();
    provider->hold({notice("n", 1)}, 1);
    NoticeBellController *bell = makeBell(provider);
    settle();
    QCOMPARE(m_popups.size(), 1);
    m_popups[0].result->complete(QVariant());
    settle();
    QVERIFY(!m_prefs->getStringList(NoticeSeenIds::key(provider)));

    // A new notice: only it is shown, and a store that works again changes nothing.
    provider->hold({notice("m", 2), notice("n", 1)}, 2);
    settle();
    QCOMPARE(m_popups.size(), 2);
    QCOMPARE(m_popups[1].notices[0].toMap().value("id").toString(), QStringLiteral("m"));
    QCOMPARE(m_popups[1].further, 0);
    m_popups[1].result->complete(QVariant());
    m_prefs->setFailWrites(false);
    bell->trackUnreadChange(true, 3, 2);
    settle();
    QCOMPARE(m_popups.size(), 2);
}

void TstNoticeBell::restartShowsNothingAlreadySeen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    signIn("member");
    {
        FilePreferencesStore file(path);
        NoticeSeenIds::setPreferences(&file);
        BellProvider *provider = makeProvider();
        provider->hold({notice("n", 1)}, 1);
        makeBell(provider);
        settle();
        QCOMPARE(m_popups.size(), 1);
        m_popups[0].result->complete(QVariant());
        settle();
        qDeleteAll(m_owner.children());
        NoticeSeenIds::setPreferences(nullptr);
    }
    // A new run: the process-wide values start over, the file is read again.
    NoticeBellShared::reset();
    FilePreferencesStore reopened(path);
    NoticeSeenIds::setPreferences(&reopened);
    BellProvider *provider = makeProvider();
    provider->hold({notice("n", 1)}, 1);
    makeBell(provider);
    settle();
    QCOMPARE(m_popups.size(), 1);
    QCOMPARE(provider->loads, 1);
    NoticeSeenIds::setPreferences(m_prefs);
}

void TstNoticeBell::popupNotOpenedStoresNothing()
{
    signIn("member");
    m_answerPopups = false;
    BellProvider *provider = makeProvider();
    provider->hold({notice("n", 1)}, 1);
    QSignalSpy requested(makeBell(provider), &NoticeBellController::popupRequested);
    settle();
    QCOMPARE(requested.size(), 1);
    QVERIFY(!m_prefs->getStringList(NoticeSeenIds::key(provider)));
    QVERIFY(!NoticeBellShared::instance().popupShowing);
}

void TstNoticeBell::hiddenBellOpensNoPopup()
{
    signIn("member");
    BellProvider *provider = makeProvider();
    NoticeBellController *bell = makeBell(provider);
    // Another page covers the bell's page.
    bell->setViewVisible(false);
    provider->hold({notice("n", 1)}, 1);
    settle();
    QVERIFY(m_popups.isEmpty());
    QVERIFY(!m_prefs->getStringList(NoticeSeenIds::key(provider)));

    // Back on top, the next growth shows it.
    bell->setViewVisible(true);
    provider->setCount(2);
    settle();
    QCOMPARE(m_popups.size(), 1);
}

void TstNoticeBell::goneBellLeavesTheOpenPopupAlone()
{
    signIn("member");
    BellProvider *provider = makeProvider();
    provider->hold({notice("n", 1)}, 1);
    NoticeBellController *bell = makeBell(provider);
    bell->viewShown();
    settle();
    QCOMPARE(m_popups.size(), 1);
    DialogResult *open = m_popups[0].result;
    delete bell;

    // Another bell cannot open a second popup while this one is open.
    BellProvider *other = makeProvider();
    other->hold({notice("m", 2)}, 1);
    makeBell(other);
    settle();
    QCOMPARE(m_popups.size(), 1);

    // View all of the gone bell's popup goes nowhere; the flag is cleared.
    open->complete(NoticeBellController::kViewAll);
    settle();
    QVERIFY(m_router.pushed.isEmpty());
    QVERIFY(!NoticeBellShared::instance().popupShowing);
    QVERIFY(m_lifecycle.observers.empty());
}

void TstNoticeBell::throttledRefresh()
{
    QVERIFY(!refreshUnreadNoticesThrottled(nullptr));
    BellProvider *provider = makeProvider();
    QVERIFY(!refreshUnreadNoticesThrottled(provider)); // signed out
    signIn("member");
    QVERIFY(refreshUnreadNoticesThrottled(provider));
    // The demo member's count of the local service.
    QTRY_COMPARE(provider->unreadNoticeCount(), 3);
    m_clock->advance(59s);
    QVERIFY(!refreshUnreadNoticesThrottled(provider));
    m_clock->advance(1s);
    QVERIFY(refreshUnreadNoticesThrottled(provider));
    QTRY_COMPARE(m_api->count("GET", "/notices/unread-count"), 2);
}

void TstNoticeBell::bellsShareOneRefreshAMinute()
{
    signIn("member");
    BellProvider *provider = makeProvider();
    m_answerPopups = false;
    NoticeBellController *first = makeBell(provider);
    NoticeBellController *second = makeBell(provider);
    // A bell's first refresh is not throttled.
    first->viewShown();
    second->viewShown();
    QTRY_COMPARE(m_api->count("GET", "/notices/unread-count"), 2);
    untilAnswered();

    // One resume reaches both bells: within 60 s of the first refreshes, nothing.
    m_clock->advance(30s);
    m_lifecycle.announce(AppLifecycleState::resumed);
    m_lifecycle.announce(AppLifecycleState::paused);
    settle();
    QCOMPARE(m_api->count("GET", "/notices/unread-count"), 2);

    // Past the minute one resume gives one refresh for both.
    m_clock->advance(31s);
    m_lifecycle.announce(AppLifecycleState::resumed);
    QTRY_COMPARE(m_api->count("GET", "/notices/unread-count"), 3);
    untilAnswered();
    QCOMPARE(m_api->count("GET", "/notices/unread-count"), 3);

    // Both timers tick at 300 s; one refresh again.
    m_clock->advance(NoticeBellController::kTickInterval - 61s);
    QTRY_COMPARE(m_api->count("GET", "/notices/unread-count"), 4);
    untilAnswered();
    QCOMPARE(m_api->count("GET", "/notices/unread-count"), 4);

    // A gone bell neither ticks nor resumes.
    first->dispose();
    second->dispose();
    m_clock->advance(NoticeBellController::kTickInterval);
    m_lifecycle.announce(AppLifecycleState::resumed);
    settle();
    QCOMPARE(m_api->count("GET", "/notices/unread-count"), 4);
}

QTEST_MAIN(TstNoticeBell)
#include "tst_noticebell.moc"
