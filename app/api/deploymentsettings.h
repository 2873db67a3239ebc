#pragma once
// Settings fixed by the deployment rather than by the code.

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <optional>

namespace DeploymentSettings {

// The room id sent as "X-Room-Id": the environment variable VANTOREL_ROOM_ID, else the
// build setting; none when both are empty. The value is never logged.
std::optional<QString> roomId();

// Extra certificate authorities to trust besides the system's, read from the PEM file
// named by VANTOREL_EXTRA_CA_FILE (development against the local service). Empty when
// the variable is unset; TLS verification itself is never relaxed.
QList<QSslCertificate> extraCaCertificates();

} // namespace DeploymentSettings
