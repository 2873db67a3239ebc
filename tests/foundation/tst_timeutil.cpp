/*
 * Tests the reading and writing of timestamps and the writing of money amounts, mostly from data
 * tables. The tables give instants in microseconds since the epoch, with the UTC or local mark
 * held apart, so a wrong instant and a wrong zone mark show up separately. The local rows hold
 * only because initTestCase() pins the zone to Berlin before any of them runs. init() gives each
 * test a virtual clock set shortly after kMay1Ten, and that is what now means to the readers.
 */
#include "clock.h"
#include "money.h"
#include "timeutil.h"

#include <QtTest>

#include <clocale>
#include <ctime>

using namespace std::chrono_literals;

namespace {

// 2024-05-01T10:00:00Z
constexpr qint64 kMay1Ten = 1714557600000000LL;
// Berlin is two hours ahead of UTC on 1 May 2024 (summer time).
constexpr qint64 kTwoHours = 7200000000LL;

// What a reader should make of a text: a UTC or a local value, no value, the current time of the
// app clock, or a thrown FormatError.
enum class Outcome { Utc, Local, None, Now, Raises };

} // namespace

// Lets the enum serve as a QtTest data column. The macro has to stand outside the namespace and
// before the first use of the type as a column.
Q_DECLARE_METATYPE(Outcome)

class TestTimeUtil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Zone-less texts are local: pin the local zone so the rows mean one thing.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the new TZ now instead of keeping a zone it may have loaded
        // earlier.
        tzset();
    }
    void init()
    {
        // The extra 12345 microseconds set now apart from the instants in the tables, so a reader
        // that falls back to now cannot pass for one that read the text.
        m_clock = std::make_unique<VirtualClock>(kMay1Ten + 12345);
        setAppClock(m_clock.get());
    }
    void cleanup()
    {
        // Unset before the clock is destroyed, so the global is never left dangling.
        setAppClock(nullptr);
        m_clock.reset();
    }

    void grammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("micros"); // as UTC instant
        QTest::addColumn<bool>("utc");
        QTest::newRow("zulu") << "2024-05-01T10:00:00Z" << true << kMay1Ten << true;
        QTest::newRow("lower z") << "2024-05-01T10:00:00z" << true << kMay1Ten << true;
        QTest::newRow("blank then Z") << "2024-05-01T10:00:00 Z" << true << kMay1Ten << true;
        QTest::newRow("offset") << "2024-05-01T12:00:00+02:00" << true << kMay1Ten << true;
        // The offset is subtracted: 05:30 at -04:30 is 10:00 UTC. In the row above, 12:00 at
        // +02:00 gives the same instant.
        QTest::newRow("offset no colon") << "2024-05-01T05:30:00-0430" << true << kMay1Ten << true;
        QTest::newRow("offset hours only") << "2024-05-01T11:00+01" << true << kMay1Ten << true;
        QTest::newRow("basic form") << "20240501T100000Z" << true << kMay1Ten << true;
        QTest::newRow("blank separator") << "2024-05-01 10:00Z" << true << kMay1Ten << true;
        QTest::newRow("hours only") << "2024-05-01T10Z" << true << kMay1Ten << true;
        QTest::newRow("fraction micro") << "2024-05-01T10:00:00.123456Z" << true << kMay1Ten + 123456 << true;
        // A short fraction is filled up on the right, so 5 means 500000 microseconds, not 5.
        QTest::newRow("fraction comma short") << "2024-05-01T10:00:00,5Z" << true << kMay1Ten + 500000 << true;
        // The seventh digit is dropped; rounding would give 123457.
        QTest::newRow("fraction cut not rounded") << "2024-05-01T10:00:00.1234569Z" << true << kMay1Ten + 123456 << true;
        QTest::newRow("six-digit year") << "+002024-05-01T10:00:00Z" << true << kMay1Ten << true;
        QTest::newRow("local") << "2024-05-01T12:00:00" << true << kMay1Ten << false;
        // Midnight in Berlin is 22:00 UTC on the day before, twelve hours or 43200000000
        // microseconds before kMay1Ten.
        QTest::newRow("date only is local midnight") << "2024-05-01" << true << kMay1Ten - 43200000000LL << false;
        // In the invalid rows from here on, the instant and the flag are fillers; grammar()
        // returns before it compares them.
        QTest::newRow("empty") << "" << false << 0LL << false;
        QTest::newRow("month 13") << "2024-13-01T10:00:00Z" << false << 0LL << false;
        // A day the month does not have is refused, not carried over into March.
        QTest::newRow("30 February") << "2024-02-30T10:00:00Z" << false << 0LL << false;
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z" << false << 0LL << false;
        QTest::newRow("zone without time") << "2024-05-01Z" << false << 0LL << false;
        QTest::newRow("zone twice") << "2024-05-01T10:00:00ZZ" << false << 0LL << false;
        QTest::newRow("dangling colon") << "2024-05-01T10:" << false << 0LL << false;
        QTest::newRow("dangling point") << "2024-05-01T10:00:00.Z" << false << 0LL << false;
        // A blank may stand before Z, as in an earlier row, but not at the end with no zone after
        // it.
        QTest::newRow("trailing blank") << "2024-05-01T10:00:00 " << false << 0LL << false;
        QTest::newRow("words") << "yesterday" << false << 0LL << false;
    }
    void grammar()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, micros);
        QFETCH(bool, utc);
        const auto parsed = tryParseDate(text);
        QCOMPARE(parsed.has_value(), valid);
        if (!valid) {
            // Both functions must agree on what is invalid: one returns no value, the other
            // throws.
            QVERIFY_THROWS_EXCEPTION(FormatError, parseDateTime(text));
            return;
        }
        QCOMPARE(parsed->microsSinceEpoch(), micros);
        QCOMPARE(parsed->isUtc(), utc);
    }

    // Each reader keeps its own rule on the zone and on failure.
    void readers_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<qint64>("micros");
        QTest::newRow("server: zone-less is UTC") << "server" << "2024-05-01T10:00:00" << Outcome::Utc << kMay1Ten;
        QTest::newRow("server: trailing Z") << "server" << "2024-05-01T10:00:00Z" << Outcome::Utc << kMay1Ten;
        QTest::newRow("server: offset accepted") << "server" << "2024-05-01T12:00:00+02:00" << Outcome::Utc << kMay1Ten;
        // Rows that expect now, none or a raise carry 0 as a filler; readers() looks at it only
        // for Utc and Local.
        QTest::newRow("server: empty is now") << "server" << "" << Outcome::Now << 0LL;
        // The general grammar accepts a bare date, so this refusal is the server reader's own
        // rule.
        QTest::newRow("server: date only raises") << "server" << "2024-05-01" << Outcome::Raises << 0LL;
        QTest::newRow("server: garbage raises") << "server" << "soon" << Outcome::Raises << 0LL;
        QTest::newRow("utc: zone-less is UTC") << "utc" << "2024-05-01T10:00:00" << Outcome::Utc << kMay1Ten;
        QTest::newRow("utc: same with Z") << "utc" << "2024-05-01T10:00:00Z" << Outcome::Utc << kMay1Ten;
        QTest::newRow("utc: offset gives none") << "utc" << "2024-05-01T12:00:00+02:00" << Outcome::None << 0LL;
        // The grammar takes a lower-case z as UTC, but this reader takes only the capital letter.
        QTest::newRow("utc: lower z gives none") << "utc" << "2024-05-01T10:00:00z" << Outcome::None << 0LL;
        QTest::newRow("utc: empty gives none") << "utc" << "" << Outcome::None << 0LL;
        QTest::newRow("try: zone-less is local") << "try" << "2024-05-01T12:00:00" << Outcome::Local << kMay1Ten;
        QTest::newRow("try: garbage gives none") << "try" << "12/05/2024" << Outcome::None << 0LL;
        QTest::newRow("ticket: nine digits cut") << "ticket" << "2024-05-01T10:00:00.123456789Z" << Outcome::Utc << kMay1Ten + 123456;
        QTest::newRow("ticket: zone-less is local") << "ticket" << "2024-05-01T12:00:00" << Outcome::Local << kMay1Ten;
        QTest::newRow("ticket: empty is local now") << "ticket" << "" << Outcome::Now << 0LL;
        QTest::newRow("ticket: garbage is local now") << "ticket" << "no date" << Outcome::Now << 0LL;
    }
    void readers()
    {
        QFETCH(QString, reader);
        QFETCH(QString, text);
        QFETCH(Outcome, outcome);
        QFETCH(qint64, micros);
        std::optional<DateTime> result;
        bool raised = false;
        try {
            if (reader == "server")
                result = parseServerTime(text);
            else if (reader == "utc")
                result = parseUtcTimestamp(text);
            else if (reader == "try")
                result = tryParseDate(text);
            else
                result = parseTicketTime(text);
        } catch (const FormatError &e) {
            // A FormatError whose text begins otherwise leaves raised false, so a Raises row
            // checks the wording as well as the type.
            raised = QString::fromStdString(e.what()).startsWith("FormatException");
        }
        switch (outcome) {
        case Outcome::Raises: QVERIFY(raised); return;
        case Outcome::None: QVERIFY(!raised && !result); return;
        case Outcome::Now:
            QVERIFY(result);
            // An exact match is possible because the virtual clock stands still between the
            // reader's call and this line.
            QCOMPARE(result->microsSinceEpoch(), m_clock->wallMicros());
            // The server reader's now is UTC; the ticket reader's is local.
            QCOMPARE(result->isUtc(), reader == "server");
            return;
        case Outcome::Utc:
        case Outcome::Local:
            QVERIFY(result);
            QCOMPARE(result->microsSinceEpoch(), micros);
            QCOMPARE(result->isUtc(), outcome == Outcome::Utc);
            return;
        }
    }

    void noTextAtAll()
    {
        // A missing text is treated like the empty one in the table above: the server reader gives
        // now in UTC, the utc reader none, the ticket reader a local time.
        QCOMPARE(parseServerTime(std::nullopt), nowUtc());
        QVERIFY(!parseUtcTimestamp(std::nullopt));
        QVERIFY(!parseTicketTime(std::nullopt).isUtc());
    }

    void writtenForm_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<bool>("utc");
        QTest::addColumn<QString>("text");
        // Three digits are written when the microseconds end in a full millisecond, six otherwise,
        // as the next row shows.
        QTest::newRow("utc millis") << kMay1Ten << true << "2024-05-01T10:00:00.000Z";
        QTest::newRow("utc micros") << kMay1Ten + 123456 << true << "2024-05-01T10:00:00.123456Z";
        QTest::newRow("local has no Z") << kMay1Ten << false << "2024-05-01T12:00:00.000";
        // One microsecond before the epoch belongs to the last second of 1969, so the split into
        // seconds and fraction has to round down, to -1 s and 999999, and not towards zero.
        QTest::newRow("before epoch") << -1LL << true << "1969-12-31T23:59:59.999999Z";
    }
    void writtenForm()
    {
        QFETCH(qint64, micros);
        QFETCH(bool, utc);
        QFETCH(QString, text);
        const DateTime t = DateTime::fromMicros(micros, utc);
        QCOMPARE(t.toIso8601(), text);
        // What we write, we read back to the same instant.
        QCOMPARE(parseDateTime(text).microsSinceEpoch(), micros);
    }

    void durationsKeepMicrosecondsAndTheZoneFlag()
    {
        const DateTime local = DateTime::fromMicros(kMay1Ten, false);
        const DateTime later = addDuration(local, 24h + 1us);
        QVERIFY(!later.isUtc());
        // 24 hours are 86400000000 microseconds, and the single extra one must survive the
        // addition.
        QCOMPARE(later.microsSinceEpoch() - local.microsSinceEpoch(), 86400000001LL);
        // A moment 5 microseconds ahead of now gives a negative span; it is not cut to zero.
        QCOMPARE(timeSince(DateTime::fromMicros(m_clock->wallMicros() + 5, true)), -5us);
        m_clock->advance(1500ms);
        // The clock began 12345 microseconds after kMay1Ten and was moved on by 1.5 s, which makes
        // 1512345.
        QCOMPARE(timeSince(local), std::chrono::microseconds(12345 + 1500000));
    }

    void moneyIsNeverWrittenInTheUsersLocale_data()
    {
        QTest::addColumn<bool>("usd");
        QTest::addColumn<double>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouping-free") << false << 123456.0 << "A$1234.56";
        QTest::newRow("five cents") << false << 5.0 << "A$0.05";
        QTest::newRow("a million") << false << 100000000.0 << "A$1000000.00";
        QTest::newRow("negative") << false << -1234.0 << "A$-12.34";
        QTest::newRow("zero") << false << 0.0 << "A$0.00";
        QTest::newRow("US grouping-free") << true << 123456.0 << "US$1234.56";
        QTest::newRow("US reference price") << true << 1199.0 << "US$11.99";
        // The input may hold parts of a cent; here 599.5 is written as 600 cents.
        QTest::newRow("US fraction of a cent") << true << 599.5 << "US$6.00";
    }
    void moneyIsNeverWrittenInTheUsersLocale()
    {
        QFETCH(bool, usd);
        QFETCH(double, cents);
        QFETCH(QString, text);
        // Both the Qt default locale and the C numeric locale are switched to German, which writes
        // a decimal comma, since formatting code could pick up either one.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const char *cBefore = std::setlocale(LC_NUMERIC, nullptr);
        // Copied because a later setlocale() call may overwrite the text that the returned pointer
        // refers to.
        const std::string saved = cBefore ? cBefore : "C";
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // effective only where installed
        const QString formatted = usd ? formatUsdCents(cents) : formatAudCents(cents);
        // Both locales are restored before the comparison, because a failed QCOMPARE returns at
        // once and would leave German settings to the tests that follow.
        std::setlocale(LC_NUMERIC, saved.c_str());
        QLocale::setDefault(before);
        QCOMPARE(formatted, text);
    }

    void moneyFollowsTheConfiguredPrefix()
    {
        AppConstants::setAudPrefix(QStringLiteral("AUD "));
        const QString text = formatAudCents(1999);
        // The prefix is global too, so it is put back before the check for the same reason.
        AppConstants::setAudPrefix(QStringLiteral("A$"));
        QCOMPARE(text, QStringLiteral("AUD 19.99"));
    }

private:
    std::unique_ptr<VirtualClock> m_clock;
};

QTEST_GUILESS_MAIN(TestTimeUtil)
#include "tst_timeutil.moc"
