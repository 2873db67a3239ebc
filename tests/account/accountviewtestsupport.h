#pragma once
// The base of an account screen's view test: a fresh account stack per test function,
// and the screen loaded from the module under the English catalogue (or another) in an
// offscreen window, mirrored or not, with the engine's warnings failing the test.

#include "accounttestsupport.h"
#include "quicktestutil.h"

#include <memory>

class AccountScreenViewTest : public QObject
{
protected:
    // In init(): false when the local service or its endpoint is not there.
    bool openScene()
    {
        if (!m_stack.open())
            return false;
        m_scene = std::make_unique<QuickScene>();
        m_stack.passEarlierTaps();
        return true;
    }
    // In cleanup().
    void closeScene()
    {
        if (m_scene)
            QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
        m_scene.reset();
        m_stack.finish();
    }

    // The screen (its QML type's name) filling a window of the given size, as m_view;
    // its controller, or nullptr when it did not load.
    template<typename Controller>
    Controller *loadScreen(const char *type, QSize size, bool mirrored, const QByteArray &locale = "en")
    {
        const QByteArray qml = QByteArray("import Vantorel.L10n\nimport Vantorel.Account\n") + R"(
            Item {
                id: localeRoot
                // The language a test may switch while the screen is shown; Arabic mirrors.
                property string locale: ")" + locale + R"("
                LayoutMirroring.enabled: )" + (mirrored ? "true" : "false") + R"( || locale === "ar"
                LayoutMirroring.childrenInherit: true
                LocalizationScope { locale: localeRoot.locale }
                )" + type + R"( { objectName: "screen"; anchors.fill: parent }
            })";
        if (!m_scene->load(qml, size))
            return nullptr;
        m_view = m_scene->find(QStringLiteral("screen"));
        return m_view ? m_view->property("controller").value<Controller *>() : nullptr;
    }

    QQuickItem *item(const QString &name) const { return m_scene->find(name); }
    // The item's "text"; empty when there is no such item.
    QString textOf(const QString &name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
    bool shown(const QString &name) const { return item(name) && item(name)->isVisible(); }
    // Gives the field the keyboard focus and types the text into it.
    void typeInto(const QString &field, const QString &text)
    {
        QQuickItem *input = item(field);
        QVERIFY(input);
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        typeText(text);
    }
    // Types into whatever has the focus.
    void typeText(const QString &text) { m_scene->typeText(text); }
    // A left click at the centre of the named item, which must be there and visible.
    void click(const QString &name) { QVERIFY2(m_scene->click(item(name)), qPrintable(name + " missing or hidden")); }

    AccountStack m_stack;
    std::unique_ptr<QuickScene> m_scene;
    QQuickItem *m_view = nullptr;
};
