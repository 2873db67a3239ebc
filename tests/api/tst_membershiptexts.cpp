// The membership card's localised texts: the time left by days, hours or minutes, the
// status label and the card heading, from the English catalogue and from a view's scope.

#include "applocalizations.h"
#include "clock.h"
#include "localizationscope.h"
#include "membershiptexts.h"

#include <QTest>

#include <memory>

// Compares the membership texts with fixed strings. QtTest runs a data function once, then calls
// init(), the test function and cleanup() for every row it added. init() installs the member clock
// as the application clock, so the time left is counted from one known instant instead of the real
// time. The table-driven tests pass the English catalogue in directly, while the last test passes
// a QObject and leaves the catalogue to be found from it.
class TstMembershipTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setAppClock(&m_clock); }
    // The application clock is set by pointer to a member of this object, so it is taken back
    // before that member can go away.
    void cleanup() { setAppClock(nullptr); }

    void remainingText_data();
    void remainingText();
    void statusLabel_data();
    void statusLabel();
    void statusTitle_data();
    void statusTitle();
    void viewContextPicksItsCatalogue();

private:
    // 2026-01-01T00:00:00Z
    VirtualClock m_clock;
    EnglishCatalogue m_english;
};

void TstMembershipTexts::remainingText_data()
{
    QTest::addColumn<QString>("expiredAt");
    QTest::addColumn<QString>("text");

    // Only the largest unit is shown and the rest is dropped: 90 minutes give 1h, not 1.5h or 2h.
    QTest::newRow("90 minutes: hours") << "2026-01-01T01:30:00Z" << "1h remaining";
    QTest::newRow("59 minutes: minutes") << "2026-01-01T00:59:00Z" << "59m remaining";
    QTest::newRow("2 days 5 hours: days") << "2026-01-03T05:00:00Z" << "2 days remaining";
    // Exactly 24 hours already count as a day, in the singular; the next row, one minute less,
    // still counts in hours.
    QTest::newRow("one day") << "2026-01-02T00:00:00Z" << "1 day remaining";
    QTest::newRow("23 hours 59 minutes") << "2026-01-01T23:59:00Z" << "23h remaining";
    // A time in the past is held at zero, so no negative duration appears.
    QTest::newRow("expired") << "2025-12-31T00:00:00Z" << "0m remaining";
}

void TstMembershipTexts::remainingText()
{
    QFETCH(QString, expiredAt);
    QFETCH(QString, text);
    MembershipInfo m;
    m.expiredAt = expiredAt;
    QCOMPARE(membershipRemainingText(m_english, m), text);
}

void TstMembershipTexts::statusLabel_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");

    QTest::newRow("active") << "active" << "Active";
    QTest::newRow("Active with a capital A") << "Active" << "Active";
    QTest::newRow("expired") << "EXPIRED" << "Expired";
    QTest::newRow("trial") << "trial" << "Trial";
    QTest::newRow("other status as it stands") << "Suspended" << "Suspended";
}

void TstMembershipTexts::statusLabel()
{
    QFETCH(QString, status);
    QFETCH(QString, label);
    QCOMPARE(membershipStatusLabel(m_english, status), label);
}

void TstMembershipTexts::statusTitle_data()
{
    QTest::addColumn<QVariantMap>("member");
    QTest::addColumn<QString>("title");

    QTest::newRow("status") << QVariantMap{{"status", "active"}, {"status_label", "trial"}} << "Active Membership";
    QTest::newRow("status label when no status") << QVariantMap{{"status_label", "trial"}} << "Trial Membership";
    // An unknown status goes into the heading unchanged, so the lower-case p stays.
    QTest::newRow("other status") << QVariantMap{{"status", "paused"}} << "paused Membership";
    QTest::newRow("neither: the generic heading") << QVariantMap{{"id", "m-1"}} << "Membership Status";
    QTest::newRow("status that is not text") << QVariantMap{{"status", 3}} << "Membership Status";
}

void TstMembershipTexts::statusTitle()
{
    QFETCH(QVariantMap, member);
    QFETCH(QString, title);
    QCOMPARE(membershipStatusTitle(m_english, member), title);
}

void TstMembershipTexts::viewContextPicksItsCatalogue()
{
    auto root = std::make_unique<QObject>();
    (new LocalizationScope(root.get()))->setLocale(QStringLiteral("de"));
    // The view and the scope are siblings under root, so the German catalogue reaches the view
    // through their common parent. Deleting root deletes both.
    auto *view = new QObject(root.get());
    MembershipInfo m;
    m.expiredAt = QStringLiteral("2026-01-03T05:00:00Z");
    QCOMPARE(membershipRemainingText(view, m), QStringLiteral("2 Tage verbleibend"));
    m.expiredAt = QStringLiteral("2026-01-01T00:30:00Z");
    QCOMPARE(membershipRemainingText(view, m), QStringLiteral("noch 30 Min."));
    QCOMPARE(membershipStatusTitle(view, {{"status", "active"}}), QStringLiteral("Aktiv Mitgliedschaft"));

    // Outside any scope: English.
    QObject loose;
    QCOMPARE(membershipStatusLabel(&loose, QStringLiteral("trial")), QStringLiteral("Trial"));
    QCOMPARE(membershipStatusLabel(nullptr, QStringLiteral("expired")), QStringLiteral("Expired"));
}

QTEST_GUILESS_MAIN(TstMembershipTexts)
#include "tst_membershiptexts.moc"
