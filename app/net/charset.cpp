/*
 * Turns a response body into text by the charset its Content-Type names. Qt's decoder gets the
 * first try and ICU takes over only when Qt does not know the name. On both paths malformed bytes
 * raise FormatError instead of passing as replacement characters.
 */
#include "charset.h"

#include "json.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>

QByteArray charsetOf(const QByteArray &contentType)
{
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            // Eight is the length of "charset=": from Charset="UTF-8" this leaves the quoted name,
            // which returns as utf-8.
            QByteArray value = part.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value.toLower();
        }
    }
    return {};
}

bool isUtf8Body(const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    return charset.isEmpty() || charset == "utf-8" || charset == "utf8";
}

namespace {

QString decodeWithIcu(const QByteArray &body, const QByteArray &charset)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(charset.constData(), &status);
    if (U_FAILURE(status) || !conv)
        throw FormatError("Unknown charset: " + charset.toStdString());
    // ICU substitutes bad bytes by default; stopping instead makes them show up in status.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Two UTF-16 units per byte plus a terminator, so 10 bytes reserve 21; an overflow would be a
    // failure status and throw.
    QString out(body.size() * 2 + 1, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                    body.constData(), int32_t(body.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status))
        throw FormatError("Body is not valid " + charset.toStdString());
    out.truncate(n);
    return out;
}

} // namespace

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty())
        charset = "utf-8";
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (decoder.isValid()) {
        // decode() is lazy and runs on conversion to QString, so hasError() means something only
        // after this line; auto would break that.
        QString text = decoder.decode(body);
        if (decoder.hasError())
            throw FormatError("Body is not valid " + charset.toStdString());
        return text;
    }
    return decodeWithIcu(body, charset);
}
