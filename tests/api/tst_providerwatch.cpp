// The provider a controller follows: given before scope, one connection at a time,
// nothing heard from a provider left or destroyed.
#include "providerwatch.h"
#include "tst_apiprovider_support.h"
#include "valuescope.h"

#include <QtTest>

// Checks which provider a ProviderWatch names and whose signals reach its callbacks. give() sets
// the provider that takes precedence over the one in scope, watch() moves the connection, and
// follow() does both. These calls return whether anything changed, which the tests use to show
// that a repeat does nothing. The watch also has to forget a provider that is destroyed and fall
// silent once it is destroyed itself.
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
        // The owner is a child of the scope, and through this parent the watch comes to the scoped
        // provider.
        QObject owner(&scope);
        ProviderWatch watch(&owner, {});

        QCOMPARE(watch.provider(), &scoped);
        QVERIFY(watch.give(&given));
        QVERIFY(!watch.give(&given));
        QCOMPARE(watch.provider(), &given);
        // Giving null withdraws the given provider, so the scope's one is named again.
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
        // A repeat is refused and adds no second connection; otherwise the one emission below
        // would be heard twice.
        QVERIFY(!watch.watch(&first));
        Q_EMIT first.changed();
        QCOMPARE(heard, 1);

        QVERIFY(watch.watch(&second));
        // The first provider still exists and emits, but the connection has moved, so the count
        // stays at 1.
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
        // Destroying the provider must clear both the given and the watched pointer, or the watch
        // would keep dangling ones.
        provider.reset();
        QCOMPARE(watch.given(), nullptr);
        QCOMPARE(watch.watched(), nullptr);

        // Another provider, possibly at the same address, is followed afresh.
        provider = std::make_unique<ApiProvider>(*f.service);
        QVERIFY(watch.watch(provider.get()));
        Q_EMIT provider->changed();
        QCOMPARE(heard, 1);
    }

    void followGivesAndFollows()
    {
        ServiceFixture f;
        ApiProvider scoped(*f.service);
        ApiProvider given(*f.service);
        ValueScope scope;
        scope.values = {&scoped};
        QObject owner(&scope);
        int heard = 0;
        ProviderWatch watch(&owner, [&]() { ++heard; });
        QVERIFY(watch.watch(&scoped));

        QVERIFY(watch.follow(&given));
        QVERIFY(!watch.follow(&given));
        QCOMPARE(watch.provider(), &given);
        QCOMPARE(watch.watched(), &given);
        Q_EMIT scoped.changed();
        Q_EMIT given.changed();
        // Two providers emitted and one was heard: following the given one ended the connection to
        // the scope's.
        QCOMPARE(heard, 1);

        // Taking the given one back follows nothing, though the scope's is the provider.
        QVERIFY(watch.follow(nullptr));
        QCOMPARE(watch.provider(), &scoped);
        QCOMPARE(watch.watched(), nullptr);
        Q_EMIT given.changed();
        Q_EMIT scoped.changed();
        QCOMPARE(heard, 1);
    }

    // Busy is told when it flips only, before the change itself; a provider followed
    // anew starts from its own loading without a word.
    void busyIsToldOnlyWhenItFlips()
    {
        ServiceFixture f;
        ApiProvider first(*f.service);
        ApiProvider second(*f.service);
        QObject owner;
        QStringList told;
        ProviderWatch watch(&owner, [&]() { told << "changed"; }, [&]() { told << "busy"; });

        QVERIFY(watch.follow(&first));
        QVERIFY(!watch.busy());
        first.setLoading(true);
        QVERIFY(watch.busy());
        Q_EMIT first.changed();
        // The flip to loading tells "busy" and then "changed". The plain emission after it adds
        // only "changed", since loading stayed as it was.
        QCOMPARE(told, QStringList({"busy", "changed", "changed"}));

        told.clear();
        second.setLoading(true);
        QVERIFY(watch.follow(&second));
        // The second provider was loading before it was followed. That is taken as the starting
        // state, so neither callback runs.
        QVERIFY(told.isEmpty());
        Q_EMIT second.changed();
        QCOMPARE(told, QStringList({"changed"}));
        second.setLoading(false);
        QCOMPARE(told, QStringList({"changed", "busy", "changed"}));
        QVERIFY(!watch.busy());
    }

    void nothingIsHeardOnceTheWatchIsGone()
    {
        ServiceFixture f;
        ApiProvider provider(*f.service);
        QObject owner;
        int heard = 0;
        {
            // The watch ends with this block while owner and provider live on, so the silence
            // below comes from the watch's own end.
            ProviderWatch watch(&owner, [&]() { ++heard; });
            watch.watch(&provider);
        }
        Q_EMIT provider.changed();
        QCOMPARE(heard, 0);
    }
};

QTEST_GUILESS_MAIN(TestProviderWatch)
#include "tst_providerwatch.moc"
