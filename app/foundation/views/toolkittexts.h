#pragma once
// Words the toolkit translates itself, for controls whose meaning no message of ours
// carries: the back button's label and the copy buttons' action. They are the names Qt's
// own translations give its Back and Copy keys in the locale; a locale Qt has no
// translation for gets the English word.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace toolkittexts {

// localeCode as the catalogue names it ("de", "zh_SG", ...).
QString back(const QString &localeCode);
QString copy(const QString &localeCode);
// A copy button's accessible name: the action, then the label shown beside the button
// without its closing colon ("Copy · Referral Code").
QString copyName(const QString &localeCode, const QString &label);

} // namespace toolkittexts

class ToolkitTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ToolkitTexts(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString back(const QString &localeCode) const { return toolkittexts::back(localeCode); }
    Q_INVOKABLE QString copyName(const QString &localeCode, const QString &label) const
    {
        return toolkittexts::copyName(localeCode, label);
    }
};
