#pragma once

#include <QByteArray>
#include <QString>

// Decodes a response body by the charset its Content-Type names; UTF-8 when it names
// none. Charsets Qt's own decoder lacks (Shift_JIS, KOI8-R, windows-1251 on some
// builds...) go through ICU's converters. An unknown charset is a format error.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

// The charset parameter of a Content-Type value, lower-cased; empty when absent.
QByteArray charsetOf(const QByteArray &contentType);

// The body is UTF-8: the Content-Type names it, or no charset at all.
bool isUtf8Body(const QByteArray &contentType);
