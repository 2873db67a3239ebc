// Screens reach the catalogue through the nearest LocalizationScope; a locale change must
// reach every binding once, and a place outside any scope gets none.

#include "localizationscope.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)

class TestLocalizationScope : public QObject
{
    Q_OBJECT

private slots:
    void bindingsFollowTheLocale();
    void nearestScopeWins();
    void lateParentedItemFindsScope();
};

namespace {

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

std::unique_ptr<QObject> create(QQmlEngine &engine, const char *qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl("qrc:/screen.qml"));
    std::unique_ptr<QObject> root(component.create());
    if (!root)
        qWarning() << component.errors();
    return root;
}

QString connectIn(const char *code)
{
    return catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(code)))->connect();
}

} // namespace

void TestLocalizationScope::bindingsFollowTheLocale()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto root = create(engine, kScreen);
    QVERIFY(root);
    QObject *label = root->findChild<QObject *>("label");
    QVERIFY(label);
    QCOMPARE(label->property("text").toString(), connectIn("de"));
    QCOMPARE(label->property("code").toString(), QStringLiteral("de"));

    auto *scope = root->property("scope").value<LocalizationScope *>();
    QVERIFY(scope);
    scope->setLocale(QStringLiteral("ru"));
    QCOMPARE(label->property("text").toString(), connectIn("ru"));
    QCOMPARE(label->property("days").toString(), QStringLiteral("Осталось 2 дня"));
    QCOMPARE(catalogueOf(label)->localeCode(), QStringLiteral("ru"));

    scope->setLocale(QStringLiteral("zh_SG"));
    QCOMPARE(label->property("code").toString(), QStringLiteral("zh_SG"));

    // An unsupported locale leaves the scope without a catalogue; callers fall back.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no catalogue for locale"));
    scope->setLocale(QStringLiteral("nl"));
    QCOMPARE(label->property("text").toString(), QStringLiteral("none"));
    QCOMPARE(catalogueOf(label), nullptr);
}

void TestLocalizationScope::nearestScopeWins()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto root = create(engine, kScreen);
    QVERIFY(root);
    QObject *inner = root->findChild<QObject *>("inner");
    QCOMPARE(inner->property("text").toString(), connectIn("ja"));
    QCOMPARE(catalogueOf(inner)->localeCode(), QStringLiteral("ja"));
    QCOMPARE(catalogueOf(root.get())->localeCode(), QStringLiteral("de"));

    QObject outside;
    QCOMPARE(catalogueOf(&outside), nullptr);
}

void TestLocalizationScope::lateParentedItemFindsScope()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto root = create(engine, kScreen);
    QVERIFY(root);
    QQmlComponent delegate(&engine);
    delegate.setData(R"(
import QtQuick
import Vantorel.L10n
Item { property string text: LocalizationScope.catalogue ? LocalizationScope.catalogue.connect : "none" }
)", QUrl("qrc:/delegate.qml"));
    std::unique_ptr<QObject> obj(delegate.create());
    auto *item = qobject_cast<QQuickItem *>(obj.get());
    QVERIFY(item);
    QCOMPARE(item->property("text").toString(), QStringLiteral("none"));
    item->setParentItem(qobject_cast<QQuickItem *>(root.get()));
    QCOMPARE(item->property("text").toString(), connectIn("de"));
    item->setParentItem(nullptr);
}

QTEST_MAIN(TestLocalizationScope)
#include "tst_localizationscope.moc"
