// The server picker: grouping, counts, selection and the per-country latency.

#include "dashboardcontroller.h"
#include "fakedashboardbackend.h"
#include "serverpicker.h"

#include <QSignalSpy>
#include <QtTest>

// Drives a ServerPickerController against a fake backend and compares its country rows, signals
// and zone writes with expected values. Each test starts from the same eight servers: a
// DashboardController reads the fake, the picker reads the dashboard, and the test then changes
// the fake's fields. Those fields are plain data that notify nobody, so a test emits the
// dashboard's changed() when the picker has to see a new value. RestrictingBackend adds the two
// answers a test must be able to set, the restricted countries and the count offset. Time comes
// from a virtual clock that tests advance by hand.
class RestrictingBackend : public FakeDashboardBackend
{
public:
    QStringList restricted;
    int offset = 0;
    bool isCountryRestricted(const QString &c) const override { return restricted.contains(c); }
    int serverCountPerRegionOffset() const override { return offset; }
};

class TestServerPicker : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualClock> clock;
    // The dashboard and the picker receive raw pointers to these objects, so each one must outlive
    // those set up after it.
    std::unique_ptr<RestrictingBackend> fake;
    std::unique_ptr<DashboardController> dash;
    std::unique_ptr<ServerPickerController> picker;

    // An invalid QVariant leaves the "country" key out altogether, while an empty string keeps the
    // key with an empty value. The list in init() has one server of each kind, and neither may end
    // up in a group.
    static QVariantMap server(const QVariant &country, const QString &host)
    {
        QVariantMap m{{"host", host}};
        if (country.isValid())
            m["country"] = country;
        return m;
    }

private Q_SLOTS:
    void init()
    {
        clock = std::make_unique<VirtualClock>();
        // The clock is installed before the fake, the dashboard and the picker exist, so none of
        // them can start on another clock.
        setAppClock(clock.get());
        fake = std::make_unique<RestrictingBackend>();
        // Positions matter: US is at 0, 3 and 7, DE at 1 and 6, JP at 5. Tests refer to these
        // indices, so insert new servers only at the end.
        fake->serverList = {server("US", "a"), server("DE", "b"), server(QVariant(), "c"), server("US", "d"),
                            server("", "e"), server("JP", "f"), server("DE", "g"), server("US", "h")};
        dash = std::make_unique<DashboardController>();
        dash->setBackend(fake.get());
        picker = std::make_unique<ServerPickerController>();
        picker->setDashboard(dash.get());
    }
    void cleanup()
    {
        // Teardown runs in reverse order of setup, users before what they point to. The app clock
        // is cleared before the clock object is destroyed, so no dangling pointer stays behind.
        // The first reset does nothing if a test has already destroyed the picker.
        picker.reset();
        dash.reset();
        fake.reset();
        setAppClock(nullptr);
        clock.reset();
    }

    void groupsByCountrySortedByName()
    {
        const auto groups = ServerPicker::groupByCountry(fake->serverList, QStringLiteral("en"));
        QStringList names;
        for (const auto &g : groups)
            names << g.name + ":" + QString::number(g.servers.size());
        QCOMPARE(names, (QStringList{"Germany:2", "Japan:1", "United States:3"}));
        // A group holds indices into the full server list, not copies, and keeps them in list
        // order. The skipped servers at 2 and 4 still take up their positions.
        QCOMPARE(groups[2].servers, (QList<int>{0, 3, 7}));
    }

    void entriesShowCountsWithOffsetAndSelection()
    {
        fake->offset = 50;
        fake->smartZone = false;
        fake->zoneName = "JP";
        emit dash->changed();
        const auto &rows = picker->countries()->rows();
        QCOMPARE(rows.size(), 3);
        // The offset is added to each country's real count: 3 US servers + 50 = 53.
        QCOMPARE(rows[2].count, 53);
        QVERIFY(rows[1].selected);
        fake->smartZone = true; // automatic choice: no country is selected
        emit dash->changed();
        for (const auto &r : picker->countries()->rows())
            QVERIFY(!r.selected);
    }

    void emptyListStartsNoPings()
    {
        fake->serverList.clear();
        emit dash->changed();
        picker->startPings();
        QCOMPARE(fake->pingRuns, 0);
        QCOMPARE(picker->countries()->rowCount(), 0);
    }

    // The rows keep their identity: a ping result changes its row's latency alone, a
    // change of the servers or the selection moves only what changed. Only a new order
    // of the countries kept resets the list.
    void updatesInPlace_data()
    {
        // Each expected string is one model signal in the order it arrives: "changed", the row,
        // then the role names. Joining or leaving also gives "count" after the row signal, while a
        // reset gives none, as the number of countries stays at 3.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a ping result") << "ping" << QStringList{"changed 2 latency"};
        QTest::newRow("a result without latency") << "noanswer" << QStringList{"changed 2 latency"};
        QTest::newRow("a dashboard change, nothing of the list") << "dashboard" << QStringList{};
        QTest::newRow("the selection moves") << "select" << QStringList{"changed 0 selected"};
        QTest::newRow("a server more") << "server" << QStringList{"changed 1 count"};
        QTest::newRow("a country joins") << "join" << QStringList{"inserted 0", "count"};
        QTest::newRow("a country leaves") << "leave" << QStringList{"removed 1", "count"};
        QTest::newRow("another language, same order")
            << "de" << QStringList{"changed 0 name", "changed 2 name"}; // Deutschland, Japan, Vereinigte Staaten
        QTest::newRow("another language, another order") << "ja" << QStringList{"reset"}; // US, Germany, Japan
    }
    void updatesInPlace()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        // The pings must start first, because this is what gives the fake the callback used below.
        picker->startPings();
        CountryListModel *model = picker->countries();
        QStringList seen;
        connect(model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    QStringList names;
                    for (int role : roles)
                        names << QString::fromLatin1(model->roleNames().value(role));
                    // A signal spanning several rows is written as "0-2", so merging separate row
                    // updates into one range would fail the comparison.
                    seen << QStringLiteral("changed %1%2 %3")
                                .arg(from.row())
                                .arg(to.row() == from.row() ? QString() : "-" + QString::number(to.row()))
                                .arg(names.join(','));
                });
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int) { seen << QStringLiteral("inserted %1").arg(first); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int first, int) { seen << QStringLiteral("removed %1").arg(first); });
        connect(model, &QAbstractItemModel::modelReset, this, [&] { seen << "reset"; });
        // No case expects "layout", so a reorder announced through layoutChanged fails the test.
        connect(model, &QAbstractItemModel::layoutChanged, this, [&] { seen << "layout"; });
        connect(model, &CountryListModel::countChanged, this, [&] { seen << "count"; });

        // US is row 2. A missing answer still changes the latency role, since the finished server
        // counts as progress. The changed() emitted afterwards must add no further signal.
        if (change == "ping" || change == "noanswer")
            fake->lastPingCallback(server("US", "a"), change == "ping" ? std::optional<int>(90) : std::nullopt);
        if (change == "select") {
            fake->smartZone = false;
            fake->zoneName = "DE";
        }
        if (change == "server")
            fake->serverList.append(server("JP", "i"));
        if (change == "join")
            fake->serverList.append(server("FR", "i")); // France sorts first
        if (change == "leave")
            fake->serverList.removeAt(5); // Japan's only server
        // The language change has to update the rows by itself, so changed() is emitted only for
        // the other cases.
        if (change == "de" || change == "ja")
            picker->setLocaleTag(change);
        else
            emit dash->changed();

        QCOMPARE(seen, expected);
        // Whatever came, the rows are those a fresh picker lists.
        ServerPickerController fresh;
        // The fresh picker needs the same locale, or names and order would differ. Latency is left
        // out of the comparison because the fresh picker has run no pings.
        fresh.setLocaleTag(picker->localeTag());
        fresh.setDashboard(dash.get());
        QCOMPARE(model->rowCount(), fresh.countries()->rowCount());
        for (int i = 0; i < model->rowCount(); ++i) {
            QCOMPARE(model->rows()[i].country, fresh.countries()->rows()[i].country);
            QCOMPARE(model->rows()[i].name, fresh.countries()->rows()[i].name);
            QCOMPARE(model->rows()[i].count, fresh.countries()->rows()[i].count);
            QCOMPARE(model->rows()[i].selected, fresh.countries()->rows()[i].selected);
        }
    }

    void pingsKeepTheBestPerCountryOnce()
    {
        picker->startPings();
        picker->startPings();
        // The second startPings() must not begin another run.
        QCOMPARE(fake->pingRuns, 1);
        const auto report = fake->lastPingCallback;
        report(server("US", "a"), 120);
        report(server("US", "d"), std::nullopt);
        report(server("US", "h"), 80);
        report(server(QVariant(), "c"), 5); // in no group
        const LatencyProgress us = picker->latency().value("US");
        // All three US reports count as done, including the one without an answer, but only real
        // values compete for the best: the smaller of 120 and 80 is 80.
        QCOMPARE(us.done, 3);
        QCOMPARE(us.best, std::optional<int>(80));
        QCOMPARE(picker->latency().value("DE").done, 0);
        auto group = fake->lastGroup;
        picker.reset();
        // Destroying the picker has to cancel its running pings. The group is fetched beforehand
        // and checked once the picker is gone.
        QVERIFY(group->cancelled());
    }

    void restrictedCountryShowsTheLimitAndKeepsTheSelection()
    {
        fake->restricted = {"JP"};
        QSignalSpy limit(picker.get(), &ServerPickerController::usageLimitRequested);
        QSignalSpy close(picker.get(), &ServerPickerController::closeRequested);
        // The restriction was set without emitting changed(), so the picker has to ask at the
        // moment of selection. A refused choice requests the limit notice and leaves the picker
        // open.
        picker->selectCountry("JP");
        QCOMPARE(limit.size(), 1);
        QCOMPARE(close.size(), 0);
        QCOMPARE(fake->zoneName, QStringLiteral("Auto"));
    }

    void choicesCloseAndApply()
    {
        QSignalSpy close(picker.get(), &ServerPickerController::closeRequested);
        picker->selectCountry("DE");
        // Moving virtual time on by a second lets delayed work from the choice finish before the
        // checks, without real waiting.
        clock->advance(1s);
        QCOMPARE(fake->zoneName, QStringLiteral("DE"));
        QVERIFY(!fake->smartZone);
        QCOMPARE(fake->zoneWrites, (QList<std::optional<QString>>{QStringLiteral("DE")}));
        picker->selectSmart();
        clock->advance(1s);
        QCOMPARE(fake->zoneName, QStringLiteral("Auto"));
        QVERIFY(fake->smartZone);
        // The automatic choice is written as an empty optional, though the zone name then reads
        // "Auto".
        QCOMPARE(fake->zoneWrites.last(), std::optional<QString>());
        QCOMPARE(close.size(), 2);
    }
};

// The models and controllers are tested without a window, so no GUI application is created. The
// moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestServerPicker)
#include "tst_serverpicker.moc"
