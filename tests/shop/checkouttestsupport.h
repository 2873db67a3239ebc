#pragma once
// A signed-in provider against the local service on the virtual clock, with the local
// service's https listener as the card processor (trusted through a test CA), a catalogue
// and a banner host above the flows it makes, and what each flow closed with.

#include "checkoutflow.h"
#include "localizationscope.h"
#include "screenroot.h"
#include "tst_membership_support.h"
#include "zelmessenger.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// The token MemberWorld::signIn gives: one the book never issued, so the demo member's.
inline const QString kMemberToken = QStringLiteral("tok");

struct CheckoutWorld : MemberWorld
{
    // certs: made once per test case (openssl is slow); null for no processor.
    explicit CheckoutWorld(const TestCertificates *certs)
    {
        // The deployment's access token, which the checkout puts on the client itself.
        qputenv("VANTOREL_ROOM_ID", "room-under-test");
        if (certs) {
            api->listenTls(certs->leaf, certs->leafKey);
            QString base = api->tlsBaseUrl();
            base.chop(LocalService::kApiBase.size());
            qputenv("VANTOREL_CARD_PROCESSOR_URL", base.toUtf8());
            SharedHttpClient::setExtraCaCertificates({certs->ca});
        }
        signIn();
        makeProvider();
        root = makeScreenRoot(banners);
        // What no dialog is left to tell lands on the root, as in the app.
        QObject *r = root;
        ZelMessenger::setRootContextProvider([r]() { return r; });
        api->clearLog();
    }
    ~CheckoutWorld()
    {
        ZelMessenger::setRootContextProvider({});
        delete root;
        qunsetenv("VANTOREL_CARD_PROCESSOR_URL");
        qunsetenv("VANTOREL_ROOM_ID");
        SharedHttpClient::setExtraCaCertificates({});
        LogCapture::stop();
        // The world's end follows; its objects stay (see the membership tests' world).
    }
    CheckoutWorld(const CheckoutWorld &) = delete;
    CheckoutWorld &operator=(const CheckoutWorld &) = delete;

    // Answered only when the test calls api->releaseHeld().
    static ScriptedReply held(ScriptedReply reply)
    {
        reply.held = true;
        return reply;
    }
    // What the service answers the signed-in demo member on "METHOD route" now.
    ScriptedReply demoReply(const QByteArray &method, const QByteArray &route)
    {
        LoggedRequest request;
        request.method = method;
        request.route = route;
        request.headers = {{"Authorization", "Bearer " + kMemberToken.toUtf8()}};
        return *demoAnswer(api->book(), request);
    }

    // A flow under the root, as the opener makes it, with what it closes with kept. A
    // balance of none: the session has not loaded the wallet.
    CheckoutFlow *makeFlow(qint64 amount = 1999, std::optional<qint64> walletBalance = 5000, int quantity = 1,
                           const QString &productId = QStringLiteral("p-month"))
    {
        CheckoutFlow::Inputs in;
        in.product = {{"id", productId}, {"name", "Monthly"}};
        in.amount = amount;
        in.walletBalance = walletBalance;
        in.quantity = quantity;
        auto *flow = new CheckoutFlow(in, root);
        flow->setApiProvider(provider);
        QObject::connect(flow, &CheckoutFlow::closeRequested, root, [this](const QVariant &v) { closes.append(v); });
        QObject::connect(flow, &CheckoutFlow::methodUnavailable, root, [this] { ++alerts; });
        return flow;
    }
    // Started and past the order creation.
    CheckoutFlow *openFlow(qint64 amount = 1999, std::optional<qint64> walletBalance = 5000, int quantity = 1)
    {
        CheckoutFlow *flow = makeFlow(amount, walletBalance, quantity);
        flow->start();
        waitFor([flow] { return flow->status() != CheckoutFlow::PaymentState::processing; });
        return flow;
    }

    static bool waitFor(const std::function<bool()> &done, int realMs = 10000)
    {
        return QTest::qWaitFor(done, realMs);
    }
    // Virtual seconds one at a time, so the one-second tick runs as it would. Each waits
    // for the network to be quiet: a time limit must not run out on a request whose
    // answer, or whose word that it went, is still on its way in real time.
    void seconds(int n)
    {
        for (int i = 0; i < n; ++i) {
            while (!readyToJump())
                QCoreApplication::processEvents();
            clock->advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
    }
    // The virtual clock jumps to each next timer until done, as a long wait would.
    bool runUntil(const std::function<bool()> &done, int realMs = 20000)
    {
        return advanceUntil(*clock, done, 50, realMs);
    }

    // The next status check falls due and its answer is in.
    void nextCheck(CheckoutFlow *flow)
    {
        seconds(int(CheckoutFlow::kPollInterval.count()));
        waitFor([flow] { return !flow->checkOpen(); });
    }

    int count(const QByteArray &method, const QByteArray &route) const { return api->count(method, route); }
    QList<LoggedRequest> requestsTo(const QByteArray &method, const QByteArray &route) const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest &r : api->requests())
            if (r.method == method && r.route == route)
                out.append(r);
        return out;
    }
    int deletes() const
    {
        int n = 0;
        for (const LoggedRequest &r : api->requests())
            n += r.method == "DELETE" && r.route.startsWith("/order/") ? 1 : 0;
        return n;
    }
    QString banner() const { return banners->active() ? banners->message() : QString(); }

    QObject *root = nullptr;
    BannerHostModel *banners = nullptr;
    QVariantList closes;
    int alerts = 0;
};

// The path of a payment's status check.
inline QByteArray confirmPaymentRoute(const CheckoutFlow &flow)
{
    return "/confirm/payment/" + QByteArray::number(flow.paymentId().value_or(-1));
}
