// Screens reach the catalogue through the nearest LocalizationScope; a locale change must
// reach every binding once, and a place outside any scope gets none. An open popup's
// content sits in the window's overlay, outside its page: it is served by the scope
// above the item it was opened from.

#include "localizationscope.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>

// Loads small QML screens from strings and compares what their bindings show with what catalogueOf
// returns in C++ for the same object. init builds an engine and the basic screen before each test
// function and each data row, so a locale set in one case does not reach the next. The popup test
// adds a real window, because an overlay exists only there, and checks every place before and
// after a locale change. This macro pulls in the statically linked QML module; together with the
// import path set in init it lets the screens import it.
Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)

class TestLocalizationScope : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bindingsFollowTheLocale();
    void nearestScopeWins();
    void lateParentedItemFindsScope();
    void popupContentFindsItsPageScope_data();
    void popupContentFindsItsPageScope();

private:
    // Declared before m_root so that it is destroyed after it: objects made by an engine must go
    // first. cleanup keeps the same order.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
};

namespace {

// The label tests for a missing catalogue because its locale gets changed to an unsupported one;
// the inner item may read directly, as its own scope stays on "ja". The scope alias lets C++ reach
// the outer scope.
const char *const kScreen = R"(
import QtQuick
import Vantorel.L10n
Item {
    property alias scope: scope
    LocalizationScope { id: scope; locale: "de" }
    Item {
        objectName: "label"
        property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none"
        property string days: LocalizationScope.catalogue ? LocalizationScope.catalogue.daysRemaining(2) : ""
        property string code: LocalizationScope.catalogue ? LocalizationScope.catalogue.localeCode : ""
        Item {
            objectName: "inner"
            LocalizationScope { locale: "ja" }
            property string text: LocalizationScope.catalogue.connect
        }
    }
}
)";

// Returns null when the QML does not load, after printing the component's errors, so callers must
// check. The object has no parent and belongs to the caller; it outlives the component, but must
// not outlive the engine.
std::unique_ptr<QObject> create(QQmlEngine &engine, const char *qml, const char *url)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QString::fromLatin1(url)));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errors();
    return object;
}

// Takes the expected text from the catalogue itself, so rewording a translation does not break
// these tests. The code must be a supported one, as the result is dereferenced unchecked.
QString connectIn(const char *code)
{
    return catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(code)))->connect();
}

} // namespace

void TestLocalizationScope::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_root = create(*m_engine, kScreen, "qrc:/screen.qml");
    QVERIFY(m_root);
}

void TestLocalizationScope::cleanup()
{
    m_root.reset();
    m_engine.reset();
}

void TestLocalizationScope::bindingsFollowTheLocale()
{
    const auto &root = m_root;
    QObject *label = root->findChild<QObject *>("label");
    QVERIFY(label);
    QCOMPARE(label->property("text").toString(), connectIn("de"));
    QCOMPARE(label->property("code").toString(), QStringLiteral("de"));

    auto *scope = root->property("scope").value<LocalizationScope *>();
    QVERIFY(scope);
    scope->setLocale(QStringLiteral("ru"));
    // Read straight after setLocale without running the event loop, so the bindings must update
    // within the call.
    QCOMPARE(label->property("text").toString(), connectIn("ru"));
    // Written out rather than looked up: Russian uses a different plural form for 2 than for 1 or
    // 5, so this shows that the new locale's plural rule is applied as well as its words.
    QCOMPARE(label->property("days").toString(), QStringLiteral("Осталось 2 дня"));
    QCOMPARE(catalogueOf(label)->localeCode(), QStringLiteral("ru"));

    // The regional code must come back whole, not shortened to its language.
    scope->setLocale(QStringLiteral("zh_SG"));
    QCOMPARE(label->property("code").toString(), QStringLiteral("zh_SG"));

    // An unsupported locale leaves the scope without a catalogue; callers fall back.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no catalogue for locale"));
    scope->setLocale(QStringLiteral("nl"));
    QCOMPARE(label->property("text").toString(), QStringLiteral("none"));
    QCOMPARE(catalogueOf(label), nullptr);
}

// A scope serves the item it is declared in as well as those below it: the inner item gets "ja"
// from its own child scope, while the root keeps "de". An object without any parent gets null.
void TestLocalizationScope::nearestScopeWins()
{
    const auto &root = m_root;
    QObject *inner = root->findChild<QObject *>("inner");
    QCOMPARE(inner->property("text").toString(), connectIn("ja"));
    QCOMPARE(catalogueOf(inner)->localeCode(), QStringLiteral("ja"));
    QCOMPARE(catalogueOf(root.get())->localeCode(), QStringLiteral("de"));

    QObject outside;
    QCOMPARE(catalogueOf(&outside), nullptr);
}

void TestLocalizationScope::lateParentedItemFindsScope()
{
    auto obj = create(*m_engine, R"(
import QtQuick
import Vantorel.L10n
Item { property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none" }
)", "qrc:/delegate.qml");
    auto *item = qobject_cast<QQuickItem *>(obj.get());
    QVERIFY(item);
    // Created without a parent, the item has no scope above it yet. The binding must still notice
    // the later change of parent, as happens with items that are placed after their creation.
    QCOMPARE(item->property("text").toString(), QStringLiteral("none"));
    // Sets only the visual parent; obj remains the owner, and the item is taken out again before
    // it is destroyed.
    item->setParentItem(qobject_cast<QQuickItem *>(m_root.get()));
    QCOMPARE(item->property("text").toString(), connectIn("de"));
    item->setParentItem(nullptr);
}

namespace {

// A page under "de" with an inner part under "ja", and what a page opens in the window's
// overlay: a popup's content, a dialog built once the popup is open or before it opens, a
// controller object, items and a popup moved into the overlay, and a popup opened from
// the inner part.
const char *const kPopups = R"(
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Vantorel.L10n
Item {
    id: page
    width: 400; height: 400
    property alias scope: scope
    // Once the page is in its window, where the window's overlay can be had.
    function openAll() {
        onOverlay.parent = T.Overlay.overlay
        moved.parent = T.Overlay.overlay
        plain.open(); late.open(); early.open(); onOverlay.open(); inner.open()
    }
    LocalizationScope { id: scope; locale: "de" }
    Popup {
        id: plain
        Item {
            objectName: "popupContent"
            property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none"
            QtObject { objectName: "popupController" }
        }
    }
    Popup {
        id: late
        contentItem: Loader {
            active: late.opened
            sourceComponent: Item {
                objectName: "builtWhenOpen"
                property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none"
            }
        }
    }
    Popup {
        id: early
        Item {
            objectName: "builtBeforeOpen"
            property string atBuild
            property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none"
            Component.onCompleted: atBuild = LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none"
        }
    }
    Popup {
        id: onOverlay
        Item {
            objectName: "popupOnOverlay"
            property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none"
        }
    }
    Item {
        id: moved
        objectName: "movedToOverlay"
        property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none"
    }
    Item {
        LocalizationScope { locale: "ja" }
        Popup {
            id: inner
            Item {
                objectName: "innerPopupContent"
                property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none"
            }
        }
    }
}
)";

} // namespace

// The names are object names in kPopups, except "ownerless" and "builtPage", which the test builds
// itself. Only the popup under the inner "ja" scope ignores the page's change.
void TestLocalizationScope::popupContentFindsItsPageScope_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");     // the catalogue that serves it
    QTest::addColumn<bool>("followsPage"); // it follows the page's locale change
    QTest::newRow("popup content") << "popupContent" << "de" << true;
    QTest::newRow("controller in a popup") << "popupController" << "de" << true;
    QTest::newRow("dialog built once open") << "builtWhenOpen" << "de" << true;
    QTest::newRow("dialog built before it opens") << "builtBeforeOpen" << "de" << true;
    QTest::newRow("page being built") << "builtPage" << "de" << true;
    QTest::newRow("popup parented to the overlay") << "popupOnOverlay" << "de" << true;
    QTest::newRow("item moved to the overlay") << "movedToOverlay" << "de" << true;
    QTest::newRow("ownerless item in the overlay") << "ownerless" << "de" << true;
    QTest::newRow("popup of an inner scope") << "innerPopupContent" << "ja" << false;
}

// Opens everything in one window for each row, then looks at the one place the row names. The
// order matters: the page must be in a shown window before openAll, since the overlay is obtained
// through that window.
void TestLocalizationScope::popupContentFindsItsPageScope()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(bool, followsPage);
    auto page = create(*m_engine, kPopups, "qrc:/popups.qml");
    auto *pageItem = qobject_cast<QQuickItem *>(page.get());
    QVERIFY(pageItem);
    QQuickWindow window;
    window.resize(400, 400);
    pageItem->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QMetaObject::invokeMethod(page.get(), "openAll"));

    // Searches from the window's content item through the visual children, because the overlay's
    // items are not below the page there. The direct QObject children are looked at too, which is
    // how popupController, not an item itself, is found. It returns null until the place exists.
    auto find = [&](const QString &objectName) -> QObject * {
        QObject *found = nullptr;
        // A std::function, since the lambda calls itself.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (found || !item)
                return;
            if (item->objectName() == objectName)
                found = item;
            else if (auto child = item->findChild<QObject *>(objectName, Qt::FindDirectChildrenOnly))
                found = child;
            for (QQuickItem *c : item->childItems())
                walk(c);
        };
        walk(window.contentItem());
        return found;
    };
    // Owns the item because setParentItem does not take ownership.
    std::unique_ptr<QQuickItem> ownerless;
    if (name == QLatin1String("ownerless")) {
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport Vantorel.L10n\nItem { objectName: \"ownerless\"; property string text:"
                          " LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : \"none\" }",
                          QUrl(QStringLiteral("qrc:/ownerless.qml")));
        // Created in the engine's root context with no QObject parent, so nothing about the item
        // itself leads back to the page; it must still be served "de".
        ownerless.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(ownerless);
        QQuickItem *overlay = nullptr;
        for (QQuickItem *c : window.contentItem()->childItems()) {
            // The overlay is recognised by its class name, as its class is not part of Qt's public
            // C++ interface.
            if (c->inherits("QQuickOverlay"))
                overlay = c;
        }
        QVERIFY(overlay);
        ownerless->setParentItem(overlay);
    }
    // Built the way the page stack builds a page: placed below its stack before it
    // completes, so what it asks for while completing is already the page's.
    std::unique_ptr<QQuickItem> builtPage;
    if (name == QLatin1String("builtPage")) {
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport Vantorel.L10n\nItem { objectName: \"builtPage\"; property string atBuild;"
                          " property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : \"none\";"
                          " Component.onCompleted: atBuild = LocalizationScope.catalogue ?"
                          " LocalizationScope.catalogue.connect : \"none\" }",
                          QUrl(QStringLiteral("qrc:/builtpage.qml")));
        // beginCreate makes the object but holds back Component.onCompleted until completeCreate.
        // Setting the parent in between lets atBuild already see the page's "de"; setting it after
        // completion would leave "none" there.
        builtPage.reset(qobject_cast<QQuickItem *>(component.beginCreate(m_engine->rootContext())));
        QVERIFY(builtPage);
        builtPage->setParentItem(pageItem);
        component.completeCreate();
    }
    QObject *place = nullptr;
    // Retried because popups open, and the Loader in "late" builds its content, only as events are
    // processed.
    QTRY_VERIFY((place = find(name)));
    // Just builtBeforeOpen and builtPage have this property. It is assigned once at completion, so
    // unlike the text binding it would keep a wrong first answer.
    if (place->metaObject()->indexOfProperty("atBuild") >= 0)
        QCOMPARE(place->property("atBuild").toString(), connectIn(qPrintable(code)));
    // Open: the popup's items have moved into the overlay.
    if (auto item = qobject_cast<QQuickItem *>(place))
        QTRY_VERIFY(item->window() == &window);
    // Makes sure these two rows test what they claim. The moved item has the overlay as its own
    // parent; for the popup, the parent property is read from the Popup object that owns the
    // content item, because the item itself sits deeper.
    if (name == QLatin1String("movedToOverlay") || name == QLatin1String("popupOnOverlay")) {
        const QObject *holder = name == QLatin1String("movedToOverlay") ? place : place->parent();
        const QQuickItem *in = holder->property("parent").value<QQuickItem *>();
        QVERIFY(in && in->inherits("QQuickOverlay"));
    }

    // Checked first because the next line dereferences the result.
    QVERIFY(catalogueOf(place));
    QCOMPARE(catalogueOf(place)->localeCode(), code);
    // The controller is a plain QtObject without a text, so for it catalogueOf is the whole check.
    if (place->metaObject()->indexOfProperty("text") >= 0)
        QCOMPARE(place->property("text").toString(), connectIn(qPrintable(code)));

    // The locale changes while it is open.
    page->property("scope").value<LocalizationScope *>()->setLocale(QStringLiteral("ar"));
    // "ar" differs from both starting locales, so a place that missed the change still shows "de",
    // and an inner popup that wrongly followed would no longer show "ja".
    const QString now = followsPage ? QStringLiteral("ar") : code;
    QCOMPARE(catalogueOf(place)->localeCode(), now);
    if (place->metaObject()->indexOfProperty("text") >= 0)
        QCOMPARE(place->property("text").toString(), connectIn(qPrintable(now)));
    // Both go while the window and the page they were placed in still exist.
    ownerless.reset();
    builtPage.reset();
}

// Unlike the generator test, this one needs an application object, for the window and for the
// event processing the waits rely on.
QTEST_MAIN(TestLocalizationScope)
#include "tst_localizationscope.moc"
