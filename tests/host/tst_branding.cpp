// "ombrask/branding" as the app reaches it: raw channel values, so texts that the Qt
// side could never produce (invalid UTF-8) arrive as they would from a broken client.

#include "brandingchannel.h"

#include <embedding/inprocessmessenger.h>
#include <embedding/methodchannel.h>
#include <embedding/taskrunner.h>

#include <QtTest>

#include <optional>

namespace {
// Sends raw values to the branding channel from the app's end of an in-process messenger and
// checks both the reply and the title the host callback received. Each case gets a new messenger
// and client from init(), then creates the BrandingChannel on the host end itself, so the handler
// lives no longer than the test wants. Nothing moves until the manual task runners are run, which
// call() does before it returns the response.
struct Outcome {
    bool success = false;
    emb::CallError error;
};
} // namespace

class TestBranding : public QObject
{
    Q_OBJECT

private:
    // The order matters at destruction: the client goes first, then the messenger, then the
    // runners it was built from.
    emb::ManualTaskRunner engineRunner, hostRunner;
    std::unique_ptr<emb::InProcessMessenger> messenger;
    std::unique_ptr<emb::MethodChannel> app;

    // Turns the asynchronous call into a synchronous one. The callback writes to a local variable,
    // so the queues must be drained before returning; an empty result means that no reply came.
    std::optional<emb::MethodResponse> call(const std::string &method, emb::Value argument)
    {
        std::optional<emb::MethodResponse> response;
        app->invokeMethod(method, std::move(argument), [&](const emb::MethodResponse &r) { response = r; });
        // A call crosses to the host and its reply comes back, so work on one runner can queue
        // work on the other. The loop ends only after a round in which neither ran anything. The
        // plus sign makes both run each time, where a logical "or" could skip the second.
        while (hostRunner.runUntilIdle() + engineRunner.runUntilIdle() > 0) {
        }
        return response;
    }

private Q_SLOTS:
    void init()
    {
        messenger = std::make_unique<emb::InProcessMessenger>(engineRunner, hostRunner);
        app = std::make_unique<emb::MethodChannel>(messenger->engine(), "ombrask/branding");
    }

    void setTitle_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("argument"); // "<null>" and "<int>" stand for those values
        QTest::addColumn<QString>("errorCode");   // empty: success
        QTest::addColumn<QString>("errorMessage");
        QTest::addColumn<QString>("title");       // the window title afterwards

        QTest::newRow("Latin") << "setTitle" << QByteArray("Vantorel") << "" << "" << "Vantorel";
        QTest::newRow("Simplified Chinese") << "setTitle" << QByteArray("万拓尔") << "" << "" << "万拓尔";
        // These four bytes encode U+1F6E1, which takes two UTF-16 units in a QString, so the row
        // shows that the pair survives the conversion.
        QTest::newRow("emoji outside the BMP") << "setTitle" << QByteArray("V \xF0\x9F\x9B\xA1") << "" << ""
                                              << QString::fromUtf8("V \xF0\x9F\x9B\xA1");
        QTest::newRow("empty") << "setTitle" << QByteArray("") << "invalid_title" << "A title is required" << "before";
        QTest::newRow("missing") << "setTitle" << QByteArray("<null>") << "invalid_title" << "A title is required"
                                 << "before";
        QTest::newRow("not a text") << "setTitle" << QByteArray("<int>") << "invalid_title" << "A title is required"
                                    << "before";
        // Neither byte can occur anywhere in UTF-8. This row and the next two share the error code
        // of a missing title and differ in the message.
        QTest::newRow("bytes FF FE") << "setTitle" << QByteArray("\xFF\xFE") << "invalid_title"
                                     << "Invalid UTF-8 title" << "before";
        // ED A0 80 would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
        QTest::newRow("lone surrogate") << "setTitle" << QByteArray("A\xED\xA0\x80") << "invalid_title"
                                        << "Invalid UTF-8 title" << "before";
        // C0 AF would decode to 2F, the slash, in two bytes where one is enough; UTF-8 forbids
        // such longer forms.
        QTest::newRow("overlong slash") << "setTitle" << QByteArray("\xC0\xAF") << "invalid_title"
                                        << "Invalid UTF-8 title" << "before";
    }

    void setTitle()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, argument);
        QFETCH(QString, errorCode);
        QFETCH(QString, errorMessage);
        QFETCH(QString, title);
        QString windowTitle = QStringLiteral("before");
        // The callback stands in for the window. The title starts as "before", so a refused call
        // is recognised by that text still being there.
        runner::BrandingChannel branding(messenger->host(), [&](const QString &t) { windowTitle = t; });

        // Stays null for "<null>". Other arguments go in as their raw bytes, without a detour
        // through QString that would replace the invalid ones.
        emb::Value value;
        if (argument == "<int>")
            value = emb::Value(7);
        else if (argument != "<null>")
            value = emb::Value(argument.toStdString());
        const auto response = call(method.toStdString(), value);
        QVERIFY(response.has_value());
        if (errorCode.isEmpty()) {
            QVERIFY(response->isSuccess());
            QVERIFY(response->value().isNull());
        } else {
            QVERIFY(!response->isSuccess());
            QCOMPARE(response->error().kind, emb::CallErrorKind::Error);
            QCOMPARE(QString::fromStdString(response->error().code), errorCode);
            QCOMPARE(QString::fromStdString(response->error().message.value_or("")), errorMessage);
        }
        QCOMPARE(windowTitle, title);
    }

    // The channel has a handler but does not know the method. The empty title callback is enough,
    // as no title is set here.
    void otherMethodsAreNotImplemented()
    {
        runner::BrandingChannel branding(messenger->host(), {});
        const auto response = call("setIcon", emb::Value("x"));
        QVERIFY(response && !response->isSuccess());
        QCOMPARE(response->error().kind, emb::CallErrorKind::NotImplemented);
    }

    // Destroying the channel object must also remove its handler: the caller then gets
    // MissingHandler, not the NotImplemented of an unknown method.
    void goneWithTheWindow()
    {
        auto branding = std::make_unique<runner::BrandingChannel>(messenger->host(), [](const QString &) {});
        branding.reset();
        const auto response = call("setTitle", emb::Value("Vantorel"));
        QVERIFY(response && !response->isSuccess());
        QCOMPARE(response->error().kind, emb::CallErrorKind::MissingHandler);
    }
};

QTEST_GUILESS_MAIN(TestBranding)
#include "tst_branding.moc"
