/*
 * Holds a code as one string per box and moves the focus as digits are typed, removed or pasted.
 * An edit is filtered to digits first, then either stored in its box or spread over the following
 * ones, and listeners get the joined code.
 */
#include "codeinputmodel.h"

#include "formatters.h"

CodeInputModel::CodeInputModel(QObject *parent) : QObject(parent)
{
    for (int i = 0; i < kLength; ++i)
        m_boxes << QString();
}

void CodeInputModel::setFocus(int index)
{
    if (index == m_focus)
        return;
    m_focus = index;
    Q_EMIT focusIndexChanged();
}

void CodeInputModel::setBox(int index, const QString &text)
{
    if (m_boxes[index] == text)
        return;
    m_boxes[index] = text;
    Q_EMIT boxesChanged();
}

// Returns what the box holds afterwards, which can differ from newText. An index out of range
// changes nothing and gives an empty string.
QString CodeInputModel::editBox(int index, const QString &newText)
{
    if (index < 0 || index >= kLength)
        return QString();
    const QString before = m_boxes[index];
    const TextEditingValue old = TextEditingValue::collapsedAtEnd(before);
    TextEditingValue value = DigitsOnlyFormatter().formatEditUpdate(old, TextEditingValue::collapsedAtEnd(newText));
    bool pasted = false;
    const PasteSpreadingDigitFormatter paste([&](const QString &digits) {
        pasted = true;
        // Spread from the box that received the text, so a second digit typed into a
        // filled box lands in the next box instead of rewriting the code from box 1.
        spreadPaste(digits, index);
    });
    value = paste.formatEditUpdate(old, value);
    // The paste callback has already run by now, and onBoxChanged below would move the focus again
    // from this box.
    const int focusAfterPaste = m_focus;
    setBox(index, value.text);
    if (value.text != before)
        onBoxChanged(value.text, index);
    // After a paste the focus stays where the spreading put it.
    if (pasted)
        setFocus(focusAfterPaste);
    return m_boxes[index];
}

void CodeInputModel::onBoxChanged(const QString &text, int index)
{
    if (m_pasting)
        return;
    Q_EMIT hapticRequested();
    if (!text.isEmpty() && index < kLength - 1)
        setFocus(index + 1);
    else if (text.isEmpty() && index > 0)
        setFocus(index - 1);
    const QString joined = code();
    Q_EMIT changed(joined);
    // Completion is announced only by filling the last box, and only when the joined code has full
    // length.
    if (index == kLength - 1 && !text.isEmpty() && joined.size() == kLength)
        Q_EMIT completed(joined);
}

void CodeInputModel::onBoxSubmitted(int index)
{
    if (index >= 0 && index < kLength - 1)
        setFocus(index + 1);
}

// Digits past the last box are dropped: three digits from box kLength - 2 fill two boxes and leave
// the focus on the last.
void CodeInputModel::spreadPaste(const QString &digits, int start)
{
    // While this is set, an edit made by a signal handler skips the focus moves and signals of
    // onBoxChanged.
    m_pasting = true;
    Q_EMIT hapticRequested();
    const int n = int(digits.size());
    int i = 0;
    for (; i < n && start + i < kLength; ++i)
        setBox(start + i, digits.mid(i, 1));
    const bool reachedEnd = start + n >= kLength;
    setFocus(reachedEnd ? kLength - 1 : start + n);
    const QString joined = code();
    Q_EMIT changed(joined);
    if (reachedEnd && joined.size() == kLength)
        Q_EMIT completed(joined);
    m_pasting = false;
}

void CodeInputModel::clear()
{
    // Goes straight to setBox, so neither changed nor completed is emitted.
    for (int i = 0; i < kLength; ++i)
        setBox(i, QString());
    setFocus(0);
}
