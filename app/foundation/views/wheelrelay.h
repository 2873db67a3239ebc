#pragma once
// Hands the mouse wheel to an item in a popup that stands over a modal popup (a menu
// opened from a dialog). The toolkit's overlay gives a wheel over such an item to the
// modal popup below, which swallows it, so the menu would scroll only by its scroll bar.
// Declared beside the item:
//
//     ListView { id: list; ... }
//     WheelRelay { target: list }
//
// While the target is shown and enabled, a wheel over it goes to it and nowhere else;
// every other wheel takes the toolkit's way.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

class WheelRelay : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit WheelRelay(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);

Q_SIGNALS:
    void targetChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);

    QPointer<QQuickItem> m_target;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowWatch;
};
