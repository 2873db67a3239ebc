// The provider a controller follows: given before scope, one connection at a time,
// nothing heard from a provider left or destroyed.
#include "providerwatch.h"
#include "tst_apiprovider_support.h"
#include "valuescope.h"

#include <QtTest>

class TestProviderWatch : public QObject
{
    Q_OBJECT

private slots:
    void givenProviderComesBeforeTheScope()
    {
        ServiceFixture f;
        ApiProvider scoped(*f.service);
        ApiProvider given(*f.service);
        ValueScope scope;
        scope.values = {&scoped};
        QObject owner(&scope);
        ProviderWatch watch(&owner, {});

        QCOMPARE(watch.provider(), &scoped);
        QVERIFY(watch.give(&given));
        QVERIFY(!watch.give(&given));
        QCOMPARE(watch.provider(), &given);
        QVERIFY(watch.give(nullptr));
        QCOMPARE(watch.provider(), &scoped);
    }

    void followsOneProviderAtATime()
    {
        ServiceFixture f;
        ApiProvider first(*f.service);
        ApiProvider second(*f.service);
        QObject owner;
        int heard = 0;
        ProviderWatch watch(&owner, [&]() { ++heard; });

        QVERIFY(watch.watch(&first));
        QVERIFY(!watch.watch(&first));
        Q_EMIT first.changed();
        QCOMPARE(heard, 1);

        QVERIFY(watch.watch(&second));
        Q_EMIT first.changed();
        QCOMPARE(heard, 1);
        Q_EMIT second.changed();
        QCOMPARE(heard, 2);

        QVERIFY(watch.watch(nullptr));
        QVERIFY(!watch.watch(nullptr));
        Q_EMIT second.changed();
        QCOMPARE(heard, 2);
    }

    void aDestroyedProviderIsForgotten()
    {
        ServiceFixture f;
        QObject owner;
        int heard = 0;
        ProviderWatch watch(&owner, [&]() { ++heard; });
        auto provider = std::make_unique<ApiProvider>(*f.service);
        QVERIFY(watch.give(provider.get()));
        QVERIFY(watch.watch(provider.get()));
        provider.reset();
        QCOMPARE(watch.given(), nullptr);
        QCOMPARE(watch.watched(), nullptr);

        // Another provider, possibly at the same address, is followed afresh.
        provider = std::make_unique<ApiProvider>(*f.service);
        QVERIFY(watch.watch(provider.get()));
        Q_EMIT provider->changed();
        QCOMPARE(heard, 1);
    }

    void nothingIsHeardOnceTheWatchIsGone()
    {
        ServiceFixture f;
        ApiProvider provider(*f.service);
        QObject owner;
        int heard = 0;
        {
            ProviderWatch watch(&owner, [&]() { ++heard; });
            watch.watch(&provider);
        }
        Q_EMIT provider.changed();
        QCOMPARE(heard, 0);
    }
};

QTEST_GUILESS_MAIN(TestProviderWatch)
#include "tst_providerwatch.moc"
