#pragma once
// The administrators' notice composer: a title and a content checked only on send. The
// title field caps itself; the content field has no cap of its own, so the controller
// cuts what is typed or pasted at the provider's limit, keeping the cursor.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;

class NoticeComposeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY formChanged)
    Q_PROPERTY(QString content READ content NOTIFY formChanged)
    Q_PROPERTY(int titleMaxLength READ titleMaxLength CONSTANT)
    Q_PROPERTY(QString titleError READ titleError NOTIFY formChanged)
    Q_PROPERTY(QString contentError READ contentError NOTIFY formChanged)

public:
    explicit NoticeComposeController(QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &text);
    QString content() const { return m_content; }
    int titleMaxLength() const;
    QString titleError() const { return m_titleError; }
    QString contentError() const { return m_contentError; }

    // Takes the field's text and cursor; answers where the cursor goes in content.
    Q_INVOKABLE int editContent(const QString &text, int cursor);
    // {"title", "content"} trimmed when both are valid, else null with the errors shown.
    Q_INVOKABLE QVariant submit();

Q_SIGNALS:
    void formChanged();

private:
    QString ruleText() const;

    QString m_title;
    QString m_content;
    QString m_titleError;
    QString m_contentError;
};
