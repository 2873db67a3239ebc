#pragma once
// The two ways to register: a user name and a password in one step, or an e-mail
// address and a password confirmed by a mailed code. Capitalised for QML; the text form
// ("_SignupMode.username") keeps the lower-case names.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace SignupModeType {
Q_NAMESPACE
QML_ELEMENT
enum SignupMode { Username, Email };
Q_ENUM_NS(SignupMode)
} // namespace SignupModeType

using SignupMode = SignupModeType::SignupMode;
