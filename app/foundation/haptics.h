#pragma once
// Haptic feedback. Taps ask for an impulse before they act; the desktop has no actuator,
// so the app's implementation does nothing. Tests install a RecordingHaptics with
// setAppHaptics() to check which kinds a screen asked for, and in which order with its
// other calls.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

enum class HapticKind { LightImpact, MediumImpact, SelectionClick };

// "lightImpact", "mediumImpact", "selectionClick": the names of the QML calls.
QString hapticKindName(HapticKind kind);

class Haptics
{
public:
    virtual ~Haptics() = default;
    virtual void perform(HapticKind kind) = 0;

    void lightImpact() { perform(HapticKind::LightImpact); }
    void mediumImpact() { perform(HapticKind::MediumImpact); }
    void selectionClick() { perform(HapticKind::SelectionClick); }
};

// The haptics in force; nullptr restores the no-op. Not owned.
Haptics &appHaptics();
void setAppHaptics(Haptics *haptics);

class NoHaptics final : public Haptics
{
public:
    void perform(HapticKind) override {}
};

// Keeps every impulse asked for. With a journal it also appends the kind's name to it,
// so a test's fakes can write their calls into the same list and the order shows.
class RecordingHaptics final : public Haptics
{
public:
    explicit RecordingHaptics(QStringList *journal = nullptr) : m_journal(journal) {}
    void perform(HapticKind kind) override
    {
        m_kinds.append(kind);
        if (m_journal)
            m_journal->append(hapticKindName(kind));
    }
    QList<HapticKind> kinds() const { return m_kinds; }
    void clear() { m_kinds.clear(); }

private:
    QList<HapticKind> m_kinds;
    QStringList *m_journal;
};

// Haptics for QML: Haptics.selectionClick() and the like, on the haptics in force.
class HapticsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Haptics)
    QML_SINGLETON

public:
    static HapticsQml *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void lightImpact() { appHaptics().lightImpact(); }
    Q_INVOKABLE void mediumImpact() { appHaptics().mediumImpact(); }
    Q_INVOKABLE void selectionClick() { appHaptics().selectionClick(); }

private:
    explicit HapticsQml(QObject *parent = nullptr) : QObject(parent) {}
};
