#pragma once
// shareJustHappened: the share-bonus dialog closes before its share is done, and the
// shop learns of it only when the app comes back to the foreground. The dialog marks the
// flag once a share went out; the shop's resume hook consumes it (reads and clears) and
// reloads the bonuses. One flag for the process, false at start.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

class ShareBonusFlag : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shareJustHappened READ shareJustHappened NOTIFY shareJustHappenedChanged)

public:
    static ShareBonusFlag &instance();
    static ShareBonusFlag *create(QQmlEngine *, QJSEngine *);

    bool shareJustHappened() const { return m_set; }
    Q_INVOKABLE void markShared();
    // The flag as it was; it is false afterwards.
    Q_INVOKABLE bool consume();

Q_SIGNALS:
    void shareJustHappenedChanged();

private:
    ShareBonusFlag() = default;
    bool m_set = false;
};
