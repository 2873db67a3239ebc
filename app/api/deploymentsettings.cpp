/*
 * Looks up two deployment settings in the process environment, anew on each call with nothing
 * cached. Neither lookup raises a missing setting as an error: the answer is then simply empty.
 */
#include "deploymentsettings.h"

#include <QFile>
#include <QLoggingCategory>

#ifndef VANTOREL_BUILD_ROOM_ID
// QStringLiteral needs a literal, so roomId() would not compile in a build that leaves the macro
// undefined.
#define VANTOREL_BUILD_ROOM_ID ""
#endif

Q_LOGGING_CATEGORY(lcDeployment, "vantorel.api.deployment")

namespace DeploymentSettings {

std::optional<QString> roomId()
{
    QString value = qEnvironmentVariable("VANTOREL_ROOM_ID");
    if (value.isEmpty())
        value = QStringLiteral(VANTOREL_BUILD_ROOM_ID);
    // Reached with an empty value only when both sources are empty.
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

QList<QSslCertificate> extraCaCertificates()
{
    const QString path = qEnvironmentVariable("VANTOREL_EXTRA_CA_FILE");
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDeployment) << "Extra CA file cannot be read:" << path;
        return {};
    }
    // One file may hold several PEM certificates; all that parse are returned.
    const auto certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certs.isEmpty())
        qCWarning(lcDeployment) << "Extra CA file holds no PEM certificate:" << path;
    return certs;
}

} // namespace DeploymentSettings
