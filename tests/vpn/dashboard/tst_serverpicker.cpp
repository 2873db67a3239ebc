// The server picker: grouping, counts, selection and the per-country latency.

#include "dashboardcontroller.h"
#include "fakedashboardbackend.h"
#include "serverpicker.h"

#include <QSignalSpy>
#include <QtTest>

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
    std::unique_ptr<RestrictingBackend> fake;
    std::unique_ptr<DashboardController> dash;
    std::unique_ptr<ServerPickerController> picker;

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
        setAppClock(clock.get());
        fake = std::make_unique<RestrictingBackend>();
        fake->serverList = {server("US", "a"), server("DE", "b"), server(QVariant(), "c"), server("US", "d"),
                            server("", "e"), server("JP", "f"), server("DE", "g"), server("US", "h")};
        dash = std::make_unique<DashboardController>();
        dash->setBackend(fake.get());
        picker = std::make_unique<ServerPickerController>();
        picker->setDashboard(dash.get());
    }
    void cleanup()
    {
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
        QCOMPARE(groups[2].servers, (QList<int>{0, 3, 7}));
    }

    void entriesShowCountsWithOffsetAndSelection()
    {
        fake->offset = 50;
        fake->smartZone = false;
        fake->zoneName = "JP";
        const QVariantList e = picker->entries();
        QCOMPARE(e.size(), 3);
        QCOMPARE(e[2].toMap()["count"].toInt(), 53);
        QVERIFY(e[1].toMap()["selected"].toBool());
        fake->smartZone = true; // automatic choice: no country is selected
        for (const QVariant &v : picker->entries())
            QVERIFY(!v.toMap()["selected"].toBool());
    }

    void emptyListStartsNoPings()
    {
        fake->serverList.clear();
        picker->startPings();
        QCOMPARE(fake->pingRuns, 0);
        QVERIFY(picker->entries().isEmpty());
    }

    void pingsKeepTheBestPerCountryOnce()
    {
        picker->startPings();
        picker->startPings();
        QCOMPARE(fake->pingRuns, 1);
        const auto report = fake->lastPingCallback;
        report(server("US", "a"), 120);
        report(server("US", "d"), std::nullopt);
        report(server("US", "h"), 80);
        report(server(QVariant(), "c"), 5); // in no group
        const LatencyProgress us = picker->latency().value("US");
        QCOMPARE(us.done, 3);
        QCOMPARE(us.best, std::optional<int>(80));
        QCOMPARE(picker->latency().value("DE").done, 0);
        auto group = fake->lastGroup;
        picker.reset();
        QVERIFY(group->cancelled());
    }

    void restrictedCountryShowsTheLimitAndKeepsTheSelection()
    {
        fake->restricted = {"JP"};
        QSignalSpy limit(picker.get(), &ServerPickerController::usageLimitRequested);
        QSignalSpy close(picker.get(), &ServerPickerController::closeRequested);
        picker->selectCountry("JP");
        QCOMPARE(limit.size(), 1);
        QCOMPARE(close.size(), 0);
        QCOMPARE(fake->zoneName, QStringLiteral("Auto"));
    }

    void choicesCloseAndApply()
    {
        QSignalSpy close(picker.get(), &ServerPickerController::closeRequested);
        picker->selectCountry("DE");
        clock->advance(1s);
        QCOMPARE(fake->zoneName, QStringLiteral("DE"));
        QVERIFY(!fake->smartZone);
        QCOMPARE(fake->zoneWrites, (QList<std::optional<QString>>{QStringLiteral("DE")}));
        picker->selectSmart();
        clock->advance(1s);
        QCOMPARE(fake->zoneName, QStringLiteral("Auto"));
        QVERIFY(fake->smartZone);
        QCOMPARE(fake->zoneWrites.last(), std::optional<QString>());
        QCOMPARE(close.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestServerPicker)
#include "tst_serverpicker.moc"
