#pragma once
// Text areas have no length cap of their own: their controllers cut what is typed or
// pasted at the limit, in UTF-16 units as the fields count them.

#include <QString>

// The text cut to at most max units, never through a surrogate pair.
inline QString cutToLength(const QString &text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    qsizetype end = max;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}
