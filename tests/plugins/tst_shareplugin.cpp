// The desktop share: the text lands on the clipboard and the answer is "unavailable".

#include "pluginbus.h"
#include "share/shareclient.h"
#include "share/shareplugin.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

class TestSharePlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textGoesToTheClipboard()
    {
        PluginBus bus;
        plugins::SharePlugin plugin(bus.runner());
        ShareClient client(bus.app());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const QString text = QStringLiteral("Referral code: AB12\nhttps://example.test/r/AB12");
        const ShareResult result = await(client.share(
            text, {ShareFile{QByteArray("\x89PNG\r\n\x1a\n", 8), QStringLiteral("image/png"), QStringLiteral("p.png")}},
            QRectF(0, 0, 1, 1)));
        QCOMPARE(result.status, ShareResult::Status::Unavailable);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void badArgumentsAreAnError()
    {
        PluginBus bus;
        plugins::SharePlugin plugin(bus.runner());
        embqt::MethodClient raw(bus.app(), QStringLiteral("dev.vantorel.plugins/share"));
        const auto noText = await(raw.invoke(QStringLiteral("share"), QVariantMap{{QStringLiteral("files"), QVariantList{}}}));
        QVERIFY(!noText.isSuccess());
        QCOMPARE(noText.error.code, QStringLiteral("invalid_args"));
        const auto badFile = await(raw.invoke(
            QStringLiteral("share"), QVariantMap{{QStringLiteral("text"), QStringLiteral("t")},
                                                 {QStringLiteral("files"), QVariantList{QVariantMap{{QStringLiteral("name"), 1}}}}}));
        QCOMPARE(badFile.error.code, QStringLiteral("invalid_args"));
        const auto other = await(raw.invoke(QStringLiteral("shareFiles")));
        QCOMPARE(other.error.kind, embqt::ErrorKind::NotImplemented);
    }

    void failedCallIsAnErrorResult()
    {
        PluginBus bus;
        ShareClient client(bus.app());
        QCOMPARE(await(client.share(QStringLiteral("t"))).status, ShareResult::Status::Error);
    }
};

QTEST_MAIN(TestSharePlugin)
#include "tst_shareplugin.moc"
