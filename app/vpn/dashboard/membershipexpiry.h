#pragma once
// How the dashboard reads the membership's expiry: the provider's text first, the stored
// one after it, and a missing or unreadable expiry never counts as past.

#include <QDateTime>
#include <QString>

#include <optional>

class DashboardBackend;

namespace MembershipExpiry {

// A date-time with a zone as given, one without as those calendar fields in UTC.
std::optional<QDateTime> parse(const std::optional<QString> &text);
// True when the app clock is strictly later than the parsed expiry.
bool isPast(const std::optional<QString> &text);
// The first text that is not blank after trimming, untrimmed.
std::optional<QString> firstNonBlank(const std::optional<QString> &a, const std::optional<QString> &b);
// The provider's expiry, else the stored one; a side that is absent or raises counts as
// none.
std::optional<QString> textOf(const DashboardBackend *backend);

} // namespace MembershipExpiry
