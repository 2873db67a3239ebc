/*
 * Holds the text and errors of the compose form and turns them into a checked title and content;
 * nothing is sent from here. Edits come in through setTitle and editContent untrimmed, and submit
 * alone trims them, measures both against the provider's limits and answers a map or an empty
 * value. Each change the view can see is announced by the one signal formChanged.
 */
#include "noticecomposecontroller.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "localizationscope.h"
#include "textlimit.h"

NoticeComposeController::NoticeComposeController(QObject *parent) : QObject(parent) {}

int NoticeComposeController::titleMaxLength() const
{
    return ApiProvider::kNoticeTitleMax;
}

void NoticeComposeController::setTitle(const QString &text)
{
    if (m_title == text)
        return;
    m_title = text;
    Q_EMIT formChanged();
}

int NoticeComposeController::editContent(const QString &text, int cursor)
{
    const QString kept = cutToLength(text, ApiProvider::kNoticeContentMax);
    if (kept != m_content) {
        m_content = kept;
        Q_EMIT formChanged();
    }
    // The stored text can be shorter than the text passed in: with 10 characters kept, a cursor of
    // 14 becomes 10.
    return int(qBound(qsizetype(0), qsizetype(cursor), m_content.size()));
}

QString NoticeComposeController::ruleText() const
{
    if (const AppLocalizations *catalogue = catalogueOf(this))
        return catalogue->titleAndMessageLengthRule();
    return QStringLiteral("Use 5\u2013100 characters for the title and at least 10 for the message.");
}

QVariant NoticeComposeController::submit()
{
    const QString title = m_title.trimmed();
    const QString content = m_content.trimmed();
    const bool titleValid = title.size() >= ApiProvider::kNoticeTitleMin && title.size() <= ApiProvider::kNoticeTitleMax;
    const bool contentValid =
        content.size() >= ApiProvider::kNoticeContentMin && content.size() <= ApiProvider::kNoticeContentMax;
    // Errors change only in submit, so one stays up while the user types until the next submit
    // clears it.
    const QString titleError = titleValid ? QString() : ruleText();
    const QString contentError = contentValid ? QString() : ruleText();
    if (titleError != m_titleError || contentError != m_contentError) {
        m_titleError = titleError;
        m_contentError = contentError;
        Q_EMIT formChanged();
    }
    if (!titleValid || !contentValid)
        return {};
    return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("content"), content}};
}
