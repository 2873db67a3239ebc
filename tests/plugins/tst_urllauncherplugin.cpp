// Only web links reach the desktop's handler.

#include "pluginbus.h"
#include "urllauncher/urllauncherclient.h"
#include "urllauncher/urllauncherplugin.h"

#include <QtTest>

// Sends links through a UrlLauncherClient and checks which of them reach the function that would
// open them. That function is passed to the plug-in by each test, so no browser starts and its
// answer can be chosen. A link must first pass the plug-in's own check; only then does the
// opener's answer count. Tests without a plug-in cover the call that nobody handles.
class TestUrlLauncherPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyWebLinksLaunch_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://wa.me/?text=Hello%20there") << true;
        QTest::newRow("http") << QStringLiteral("http://t.me/share/url?url=x") << true;
        // QUrl lower-cases the scheme while parsing, so this must pass like the first row.
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://example.test/") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("custom handler") << QStringLiteral("tg://msg?text=x") << false;
        // The third slash starts the path, which leaves the host empty although the scheme is
        // right.
        QTest::newRow("no host") << QStringLiteral("https:///path") << false;
        QTest::newRow("relative") << QStringLiteral("/local/path") << false;
        QTest::newRow("empty") << QString() << false;
        // A space is not allowed in a host, so QUrl holds this as invalid.
        QTest::newRow("not a URL") << QStringLiteral("http://exa mple.test/") << false;
    }

    void onlyWebLinksLaunch()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        PluginBus bus;
        // Declared before the plug-in because the opener keeps a reference to it and must not
        // outlive it.
        QList<QUrl> opened;
        plugins::UrlLauncherPlugin plugin(bus.runner(), [&](const QUrl &u) {
            opened << u;
            return true;
        });
        UrlLauncherClient client(bus.app());
        QCOMPARE(await(client.canLaunch(url)), allowed);
        QCOMPARE(await(client.launch(url)), allowed);
        // Two calls were made but one opening is expected: canLaunch only asks, and launch alone
        // runs the opener.
        QCOMPARE(opened.size(), allowed ? 1 : 0);
    }

    void handlerFailureIsFalse()
    {
        PluginBus bus;
        plugins::UrlLauncherPlugin plugin(bus.runner(), [](const QUrl &) { return false; });
        UrlLauncherClient client(bus.app());
        // canLaunch judges the link and not the opener, so it is true here while the launch below
        // is false.
        QVERIFY(await(client.canLaunch(QStringLiteral("https://example.test/"))));
        QVERIFY(!await(client.launch(QStringLiteral("https://example.test/"))));
    }

    // A refusal and a call nobody answered both read false; the outcome tells them apart.
    void launchOutcomeTellsRefusalFromFailure()
    {
        using Outcome = UrlLauncherClient::LaunchOutcome;
        const QString url = QStringLiteral("https://example.test/");
        {
            PluginBus bus;
            plugins::UrlLauncherPlugin plugin(bus.runner(), [](const QUrl &) { return true; });
            UrlLauncherClient client(bus.app());
            QCOMPARE(await(client.launchOutcome(url)), Outcome::Opened);
            // This opener would say true, so the refusal can only come from the check of the link.
            QCOMPARE(await(client.launchOutcome(QStringLiteral("file:///etc/passwd"))), Outcome::Refused);
        }
        {
            PluginBus bus;
            plugins::UrlLauncherPlugin plugin(bus.runner(), [](const QUrl &) { return false; });
            UrlLauncherClient client(bus.app());
            QCOMPARE(await(client.launchOutcome(url)), Outcome::Refused);
        }
        {
            // Without a plug-in the call itself fails, which must not look like a refusal.
            PluginBus bus;
            UrlLauncherClient client(bus.app());
            QCOMPARE(await(client.launchOutcome(url)), Outcome::Failed);
        }
    }

    void missingPluginIsFalse()
    {
        PluginBus bus;
        UrlLauncherClient client(bus.app());
        QVERIFY(!await(client.canLaunch(QStringLiteral("https://example.test/"))));
    }
};

QTEST_GUILESS_MAIN(TestUrlLauncherPlugin)
#include "tst_urllauncherplugin.moc"
