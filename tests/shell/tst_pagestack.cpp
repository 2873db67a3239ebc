// The root view's page stack: pages fill it and get their properties before they
// complete, the covered or uncovered page holds its place until the move is over, pages
// taken off are destroyed, a route during a move finishes that move first, and a page
// that cannot be built changes nothing, nor can a page that is being built.
#include "pagestack.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

// Drives a PageStack without a window through push, pop, replaceAll and unwind, and looks at its
// depth, its current item and the position, opacity and visibility of the pages. Each test starts
// from an empty stack made by init and builds most of its pages from one small inline component.
// Depth and current item change within the call, while a Fade or Slide goes on after it, so the
// tests check the state right after the call and then wait for busy to fall. Removed pages may
// still await deletion by then, hence the flush before a test asks whether one is gone.
class TstPageStack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pushBuildsAPageThatFillsTheStack();
    void theCoveredPageHoldsUntilTheMoveIsOver_data();
    void theCoveredPageHoldsUntilTheMoveIsOver();
    void popShowsTheOneBelowAndDestroysTheTop();
    void replaceAllAndUnwindDestroyWhatLeaves();
    void aRouteDuringAMoveFinishesItFirst();
    void aPageThatCannotBeBuiltChangesNothing();
    void aPageBeingBuiltCannotChangeTheStack();

private:
    QQuickItem *push(const QString &name, PageStack::Motion motion = PageStack::Immediate)
    {
        return m_stack->push(QVariant::fromValue<QObject *>(m_page.get()), {{QStringLiteral("name"), name}}, motion);
    }
    // Carries out pending deleteLater requests at once, for every object of this thread, so that a
    // QPointer can be checked right after.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Declared in order of dependence: members are destroyed in reverse, so the stack and the
    // component go before their engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQmlComponent> m_page;
    std::unique_ptr<PageStack> m_stack;
};

void TstPageStack::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_page = std::make_unique<QQmlComponent>(m_engine.get());
    // What the page knew when it completed: its name and its width.
    m_page->setData("import QtQuick\nItem { property string name; property string atCompletion\n"
                    "Component.onCompleted: atCompletion = name + '@' + width }",
                    QUrl(QStringLiteral("qrc:/page.qml")));
    // A mistake in the inline source stops the test here with the QML error text, not later with a
    // null page.
    QVERIFY2(m_page->isReady(), qPrintable(m_page->errorString()));
    m_stack = std::make_unique<PageStack>();
    // An item made in C++ has no QML context of its own; with this one, qmlEngine() finds the
    // engine from the stack.
    QQmlEngine::setContextForObject(m_stack.get(), m_engine->rootContext());
    // Must come before the first push: the tests expect this 400 as the page's width at completion
    // and as the x where a slide starts.
    m_stack->setSize(QSizeF(400, 300));
}

void TstPageStack::cleanup()
{
    m_stack.reset();
    // Pages still waiting for deletion go here, while their component and engine are alive.
    flushDeletes();
    m_page.reset();
    m_engine.reset();
}

void TstPageStack::pushBuildsAPageThatFillsTheStack()
{
    QSignalSpy current(m_stack.get(), &PageStack::currentItemChanged);
    QQuickItem *first = push(QStringLiteral("first"));
    QVERIFY(first);
    // Shows that both values were set before Component.onCompleted ran; a name or width set later
    // would be missing from this text.
    QCOMPARE(first->property("atCompletion").toString(), QStringLiteral("first@400"));
    QCOMPARE(first->parentItem(), m_stack.get());
    QCOMPARE(m_stack->depth(), 1);
    QCOMPARE(m_stack->currentItem(), first);
    QCOMPARE(current.count(), 1);
    QVERIFY(!m_stack->busy()); // nothing to move over
    // No event loop runs between this push and the resize below, so the new size has to reach both
    // pages in the middle of the fade.
    QQuickItem *second = push(QStringLiteral("second"), PageStack::Fade);
    QCOMPARE(m_stack->get(0), first);
    QCOMPARE(m_stack->get(1), second);
    QCOMPARE(m_stack->get(2), nullptr);
    QCOMPARE(m_stack->get(-1), nullptr);
    m_stack->setSize(QSizeF(500, 200));
    QCOMPARE(first->size(), QSizeF(500, 200));
    QCOMPARE(second->size(), QSizeF(500, 200));
}

void TstPageStack::theCoveredPageHoldsUntilTheMoveIsOver_data()
{
    // Kept as int, so the enumeration needs no metatype of its own; the test casts it back.
    QTest::addColumn<int>("motion");
    QTest::newRow("fade") << int(PageStack::Fade);
    QTest::newRow("slide") << int(PageStack::Slide);
}

void TstPageStack::theCoveredPageHoldsUntilTheMoveIsOver()
{
    QFETCH(int, motion);
    QQuickItem *below = push(QStringLiteral("below"));
    QQuickItem *top = push(QStringLiteral("top"), PageStack::Motion(motion));
    QVERIFY(m_stack->busy());
    // It starts away: transparent, or at the right edge.
    if (motion == PageStack::Fade)
        QCOMPARE(top->opacity(), 0.0);
    else
        QCOMPARE(top->x(), 400.0);
    QVERIFY(below->isVisible());
    // Runs the event loop while it polls, which is what lets the animation advance.
    QTRY_VERIFY(!m_stack->busy());
    QCOMPARE(top->opacity(), 1.0);
    QCOMPARE(top->x(), 0.0);
    QVERIFY(top->isVisible());
    QVERIFY(!below->isVisible());
}

void TstPageStack::popShowsTheOneBelowAndDestroysTheTop()
{
    QQuickItem *below = push(QStringLiteral("below"));
    QPointer<QQuickItem> top = push(QStringLiteral("top"));
    QVERIFY(!below->isVisible());
    // The page leaves the count at once but is still drawn until its slide ends, so depth is 1
    // while top is alive and visible.
    m_stack->pop(PageStack::Slide);
    QCOMPARE(m_stack->depth(), 1);
    QCOMPARE(m_stack->currentItem(), below);
    QVERIFY(below->isVisible());
    QVERIFY(top && top->isVisible()); // leaving, over the page below
    QVERIFY(m_stack->busy());
    QTRY_VERIFY(!m_stack->busy());
    flushDeletes();
    QVERIFY(!top);
    // Never below the first page.
    m_stack->pop(PageStack::Immediate);
    QCOMPARE(m_stack->depth(), 1);
    QCOMPARE(m_stack->currentItem(), below);
}

void TstPageStack::replaceAllAndUnwindDestroyWhatLeaves()
{
    QPointer<QQuickItem> a = push(QStringLiteral("a"));
    QPointer<QQuickItem> b = push(QStringLiteral("b"));
    QQuickItem *c = m_stack->replaceAll(QVariant::fromValue<QObject *>(m_page.get()), {{QStringLiteral("name"), "c"}},
                                        PageStack::Immediate);
    flushDeletes();
    QVERIFY(!a && !b);
    QCOMPARE(m_stack->depth(), 1);
    QCOMPARE(m_stack->currentItem(), c);
    QVERIFY(c->isVisible());

    QPointer<QQuickItem> d = push(QStringLiteral("d"));
    QPointer<QQuickItem> e = push(QStringLiteral("e"));
    // From c, d, e only c stays. The flush below comes while the fade still runs, which tells the
    // two removals apart: d is gone already, e is held until the move is over.
    m_stack->unwind(PageStack::Fade);
    QCOMPARE(m_stack->depth(), 1);
    QCOMPARE(m_stack->currentItem(), c);
    QVERIFY(c->isVisible());
    flushDeletes();
    QVERIFY(!d); // between: at once
    QVERIFY(e);  // the top leaves with its motion
    QTRY_VERIFY(!m_stack->busy());
    flushDeletes();
    QVERIFY(!e);
}

void TstPageStack::aRouteDuringAMoveFinishesItFirst()
{
    QQuickItem *below = push(QStringLiteral("below"));
    QPointer<QQuickItem> top = push(QStringLiteral("top"), PageStack::Slide);
    QVERIFY(m_stack->busy());
    // Arrives while top is still sliding in: the slide is cut short, then top is taken off without
    // a motion, so busy is false on return.
    m_stack->pop(PageStack::Immediate);
    QVERIFY(!m_stack->busy());
    flushDeletes();
    QVERIFY(!top);
    QCOMPARE(m_stack->currentItem(), below);
    QVERIFY(below->isVisible());
    QCOMPARE(below->x(), 0.0);
    // A page replacing one on its way out: the leaving page goes, the new one settles.
    QPointer<QQuickItem> next = push(QStringLiteral("next"));
    m_stack->pop(PageStack::Fade);
    // Called with next still fading out and below already current. Both must go, which leaves a
    // depth of 1, and only the new page's slide is waited for.
    QQuickItem *last = m_stack->replaceAll(QVariant::fromValue<QObject *>(m_page.get()), {}, PageStack::Slide);
    QTRY_VERIFY(!m_stack->busy());
    flushDeletes();
    QVERIFY(!next);
    QCOMPARE(m_stack->depth(), 1);
    QCOMPARE(m_stack->currentItem(), last);
    QCOMPARE(last->x(), 0.0);
    QVERIFY(last->isVisible());
}

void TstPageStack::aPageThatCannotBeBuiltChangesNothing()
{
    QQuickItem *first = push(QStringLiteral("first"));
    // Assigning to a property that Item lacks is a compile error, so this component never becomes
    // ready.
    QQmlComponent broken(m_engine.get());
    broken.setData("import QtQuick\nItem { undefinedProperty: 1 }", QUrl(QStringLiteral("qrc:/broken.qml")));
    // An expected message that does not come fails the test, so each of the three bad calls has to
    // warn.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot build a page")));
    QCOMPARE(m_stack->push(QVariant::fromValue<QObject *>(&broken)), nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot build a page")));
    // The old pages may go only once the new one is built; otherwise this failure would leave the
    // stack empty.
    QCOMPARE(m_stack->replaceAll(QStringLiteral("qrc:/no/such/page.qml")), nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot build a page")));
    // Neither a component nor an address.
    QCOMPARE(m_stack->push(QVariant(42)), nullptr);
    QCOMPARE(m_stack->depth(), 1);
    QCOMPARE(m_stack->currentItem(), first);
    QVERIFY(first->isVisible());
}

// As the toolkit's StackView: a page whose completion pushes, pops or replaces would
// otherwise land under the page being built.
void TstPageStack::aPageBeingBuiltCannotChangeTheStack()
{
    QQuickItem *first = push(QStringLiteral("first"));
    // Gives the completion handler below a name by which to reach the stack.
    m_engine->rootContext()->setContextProperty(QStringLiteral("testStack"), m_stack.get());
    QQmlComponent nesting(m_engine.get());
    nesting.setData("import QtQuick\nItem { Component.onCompleted: { testStack.pop(); testStack.push(Qt.createComponent('x.qml')) } }",
                    QUrl(QStringLiteral("qrc:/nesting.qml")));
    QVERIFY2(nesting.isReady(), qPrintable(nesting.errorString()));
    // With a single page a pop would change nothing even if it were let through, so this warning,
    // not the depth, shows that it was refused.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("pop: the stack cannot change")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("push: the stack cannot change")));
    // The handler runs inside this call, before it returns; its pop and push are dropped and the
    // outer push still ends with its page on top.
    QQuickItem *second = m_stack->push(QVariant::fromValue<QObject *>(&nesting));
    QVERIFY(second);
    QCOMPARE(m_stack->depth(), 2);
    QCOMPARE(m_stack->get(0), first);
    QCOMPARE(m_stack->currentItem(), second);
}

// Needs the GUI application object, unlike a guiless test, because the pages are Qt Quick items.
QTEST_MAIN(TstPageStack)
#include "tst_pagestack.moc"
