#pragma once
// Loading Vantorel.Foundation QML in a test: the module is a static library with a
// static plugin, so the test imports the plugin and adds the resource root (where Qt
// 6.4 puts the module's qmldir, :/Vantorel/Foundation/) to the import path.

#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(Vantorel_FoundationPlugin)

// The name an item gives assistive tools (its Accessible.name), empty without one.
inline QString accessibleName(const QObject *item)
{
    if (!item)
        return QStringLiteral("<missing>");
    for (const QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("name").toString();
    }
    return QString();
}

// Whether inner's centre lies on the start side of outer's: the left, or the right in a
// mirrored layout.
inline bool onStartSide(const QQuickItem *inner, const QQuickItem *outer, bool mirrored)
{
    if (!inner || !outer)
        return false;
    const qreal centre = inner->mapToScene(QPointF(inner->width() / 2, 0)).x();
    const qreal middle = outer->mapToScene(QPointF(outer->width() / 2, 0)).x();
    return mirrored ? centre > middle : centre < middle;
}

// A window holding one QML scene built from source, with the engine's warnings
// collected so a test can require a clean load.
class QuickScene
{
public:
    QuickScene()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                warnings << e.toString();
        });
    }

    // Builds `qml` (imports added) as the content of a window of the given size.
    QQuickItem *load(const QByteArray &qml, QSize size = QSize(390, 844))
    {
        const QByteArray source = "import QtQuick\nimport QtQuick.Controls.Basic\nimport Vantorel.Foundation\n" + qml;
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("qrc:/test/Scene.qml")));
        if (component.isError()) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            return nullptr;
        window.resize(size);
        root->setParentItem(window.contentItem());
        root->setSize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        return root.get();
    }

    // Searches the visual tree (Repeater delegates have no QObject parent to follow)
    // and, under each item, its QObject children.
    QQuickItem *find(const QString &objectName) const { return findIn(window.contentItem(), objectName); }
    static QQuickItem *findIn(QQuickItem *item, const QString &objectName)
    {
        if (!item)
            return nullptr;
        if (item->objectName() == objectName)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findIn(child, objectName))
                return found;
        }
        return nullptr;
    }

    // Whether the named item exists and is visible; its "text", or a marker naming it
    // when it is missing; a left click at its centre.
    bool shown(const QString &objectName) const
    {
        QQuickItem *i = find(objectName);
        return i && i->isVisible();
    }
    QString text(const QString &objectName) const
    {
        QQuickItem *i = find(objectName);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
    }
    bool click(QQuickItem *target)
    {
        if (!target || !target->isVisible())
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    // The part of area (scene coordinates) of the drawn window whose pixels stand out
    // from background by more than tolerance in some channel: where text, an icon or a
    // line was drawn. Empty when nothing was.
    QRect inkIn(const QRectF &area, const QColor &background, int tolerance = 60)
    {
        const QImage image = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
        const QRect box = area.toAlignedRect().intersected(image.rect());
        QRect ink;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb p = line[x];
                if (std::abs(qRed(p) - background.red()) > tolerance || std::abs(qGreen(p) - background.green()) > tolerance
                    || std::abs(qBlue(p) - background.blue()) > tolerance)
                    ink |= QRect(x, y, 1, 1);
            }
        }
        return ink;
    }
    // The colour drawn at a scene point.
    QColor pixelAt(QPointF point) { return window.grabWindow().pixelColor(point.toPoint()); }
    static QRectF sceneRect(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // The pixel size of the font the first visible text under item (itself included) is
    // drawn in; 0 when there is none.
    static qreal drawnFontPixels(const QQuickItem *item)
    {
        if (!item || !item->isVisible())
            return 0;
        if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
            return QFontInfo(item->property("font").value<QFont>()).pixelSize();
        for (const QQuickItem *child : item->childItems()) {
            if (const qreal px = drawnFontPixels(child))
                return px;
        }
        return 0;
    }

    // Where the visible text items under root draw their lines (scene coordinates): the
    // item's width and the height its lines take, placed by its vertical alignment, so a
    // text taller than the room it was given shows as it is drawn.
    static QList<std::pair<QQuickItem *, QRectF>> drawnTexts(QQuickItem *root)
    {
        QList<std::pair<QQuickItem *, QRectF>> out;
        if (!root || !root->isVisible() || root->opacity() == 0)
            return out;
        const QString text = root->property("text").toString();
        if (root->inherits("QQuickText") && !text.isEmpty()) {
            const qreal lines = root->property("contentHeight").toReal();
            const int align = root->property("verticalAlignment").toInt();
            const qreal top = align == Qt::AlignVCenter ? (root->height() - lines) / 2
                            : align == Qt::AlignBottom  ? root->height() - lines
                                                        : 0;
            out.append({root, root->mapRectToScene(QRectF(0, top, root->width(), lines))});
        }
        for (QQuickItem *child : root->childItems())
            out.append(drawnTexts(child));
        return out;
    }
    // The first two texts under root whose lines overlap by more than a pixel, named by
    // their texts; empty when none do.
    static QString overlappingTexts(QQuickItem *root)
    {
        const auto texts = drawnTexts(root);
        for (int i = 0; i < texts.size(); ++i) {
            for (int j = i + 1; j < texts.size(); ++j) {
                const QRectF both = texts[i].second.intersected(texts[j].second);
                if (both.height() > 1 && both.width() > 1)
                    return QStringLiteral("\"%1\" over \"%2\"")
                        .arg(texts[i].first->property("text").toString(), texts[j].first->property("text").toString());
            }
        }
        return QString();
    }

    // Types into whatever has the focus, one key per character.
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&window, c.toLatin1());
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QStringList warnings;
};
