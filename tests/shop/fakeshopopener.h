#pragma once
// The shop screen's view as its controller sees it (the opener): records what was
// opened, optionally into a journal shared with a test's other fakes, and keeps each
// result for the test to complete.

#include "views/dialogresult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class FakeShopOpener : public QObject
{
    Q_OBJECT
public:
    explicit FakeShopOpener(QStringList *journal = nullptr) : m_journal(journal) {}
    struct Opened
    {
        QString method;
        QVariant argument;
        QPointer<DialogResult> result;
    };
    QList<Opened> opened;

    Q_INVOKABLE QVariant openPurchaseDialog(const QVariant &a) { return record(QStringLiteral("openPurchaseDialog"), a); }
    Q_INVOKABLE QVariant closePurchaseDialog(const QVariant &a) { return record(QStringLiteral("closePurchaseDialog"), a); }
    Q_INVOKABLE QVariant openGuestPrompt(const QVariant &a) { return record(QStringLiteral("openGuestPrompt"), a); }
    Q_INVOKABLE QVariant openShareBonusDetail(const QVariant &a) { return record(QStringLiteral("openShareBonusDetail"), a); }
    Q_INVOKABLE QVariant openShareBonusDialog(const QVariant &a) { return record(QStringLiteral("openShareBonusDialog"), a); }
    Q_INVOKABLE QVariant push(const QVariant &a) { return record(QStringLiteral("push"), a); }

    QStringList methods() const
    {
        QStringList m;
        for (const Opened &o : opened)
            m << o.method;
        return m;
    }
    // The newest one opened with method (and, when given, with argument); none.
    DialogResult *resultOf(const QString &method, const QVariant &argument = QVariant())
    {
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            if (it->method == method && (!argument.isValid() || it->argument == argument))
                return it->result;
        return nullptr;
    }

private:
    // The journal names a pushed page by its location.
    QVariant record(const QString &method, const QVariant &argument)
    {
        if (m_journal)
            *m_journal << (method == QLatin1String("push") ? method + QLatin1Char(' ') + argument.toString() : method);
        auto *result = new DialogResult(this);
        opened.append({method, argument, result});
        return QVariant::fromValue<QObject *>(result);
    }
    QStringList *m_journal;
};
