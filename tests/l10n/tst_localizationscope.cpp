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
    void init();
    void cleanup();
    void bindingsFollowTheLocale();
    void nearestScopeWins();
    void lateParentedItemFindsScope();

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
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

std::unique_ptr<QObject> create(QQmlEngine &engine, const char *qml, const char *url)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QString::fromLatin1(url)));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errors();
    return object;
}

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
    QCOMPARE(item->property("text").toString(), QStringLiteral("none"));
    item->setParentItem(qobject_cast<QQuickItem *>(m_root.get()));
    QCOMPARE(item->property("text").toString(), connectIn("de"));
    item->setParentItem(nullptr);
}

QTEST_MAIN(TestLocalizationScope)
#include "tst_localizationscope.moc"
