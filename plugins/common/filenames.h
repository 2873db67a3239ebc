#pragma once
// Names the app hands a plug-in for files it writes: one file name inside the plug-in's
// folder, never a path. Anything that could leave the folder or hide the file is refused.

#include <QString>

namespace plugins {

inline bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c == QLatin1Char(':'))
            return false;
    return true;
}

} // namespace plugins
