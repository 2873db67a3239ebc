#pragma once
// What the registration form lets into its fields as they are typed or pasted. Each
// takes the field's kept text and the text as edited and answers the text to keep; an
// edit past the length limit is refused when the field is already full, else cut.

#include <QString>

namespace RegisterInput {

inline constexpr int kUserNameMaxLength = 20;
inline constexpr int kReferralCodeMaxLength = 32;

// ASCII letters and digits only, at most 20.
QString userName(const QString &kept, const QString &edited);
// Cut to 32 first, then ASCII letters, digits and "-", letters upper-cased.
QString referralCode(const QString &kept, const QString &edited);

} // namespace RegisterInput
