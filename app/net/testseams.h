#pragma once
// Seams of test and development builds only (CMake option VANTOREL_TEST_SEAMS): a host
// name sent to a loopback port while the TLS peer name and the Host header keep the
// name, and the DNS lookup of discovery's network test. Release builds have none of
// this.

#ifdef VANTOREL_TEST_SEAMS

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace TestSeams {

// Requests for host (any port) go to 127.0.0.1:port instead.
void mapHost(const QString &host, quint16 port);
void clearHostMap();
// Rewrites a request for a mapped host; false when the host is not mapped.
bool routeRequest(QNetworkRequest &request);

// Raw bytes of each address the name resolves to; none stands for a failed lookup.
using DnsLookup = std::function<std::optional<QList<QByteArray>>(const QString &host)>;
void setDnsLookup(DnsLookup lookup);
const DnsLookup &dnsLookup();

// Requests the client has out whose writing the toolkit has not reported yet. That
// report comes from the toolkit's network thread and ends the connect limit, so a test
// that jumps virtual time past that limit waits for this to reach 0 first.
int unwrittenRequests();
void noteUnwritten(int delta);

// Requests the client has out, from the send to the answer's last byte or the failure.
// A test jumps virtual time only once each of them is one its services keep back on
// purpose (networkQuiet in tests/net/apitestsupport.h): real time alone would bring
// any other's answer.
void noteRequestOut(QNetworkReply *reply);
int requestsInFlight();
// Of those, the ones the toolkit keeps queued until a connection to their host is free:
// they move only once one of the requests before them ends.
int requestsQueued();

void resetAll();

} // namespace TestSeams

#endif
