#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/net/Resolver.h"
#include "platform/settings/ProgramSettings.h"

// HTTP and HTTPS GET over libcurl. The call blocks the calling thread until the reply is in, the
// transfer fails or a time-out passes. HTTPS always verifies the server's certificate and name.
// Failures set the current error (Err) and are never logged here.
namespace Net {

// Error numbers of failed requests (the platform's internet error numbers).
enum HttpError : int32_t {
    HttpTimeout = 12002,
    HttpBadUrl = 12005,
    HttpNameNotResolved = 12007,
    HttpStopped = 12017,  // the caller stopped the request
    HttpCannotConnect = 12029,
    HttpConnectionAborted = 12030,
    HttpInvalidResponse = 12152,
    HttpSecureFailure = 12175,
    HttpBodyTooLarge = 12190,
};

// Program-wide defaults of every request, read and replaced through ProgramSettings
// (Get<HttpSettings>(), Set, Scoped).
struct HttpSettings
{
    int32_t connectTimeoutMs = 10000;
    int32_t transferTimeoutMs = 15000;  // the whole request, connection included
    int64_t maxBodyBytes = 1024 * 1024;
    // Certificate authorities trusted for HTTPS, as a PEM file; empty: the system's store. Starts
    // from the environment variable OSTREL_CA_FILE.
    QString caFile;

    static HttpSettings Initial();
};

struct HttpRequest
{
    QString url;  // http:// or https://
    QString userName;
    QString password;
    QString userAgent;
    bool http10 = false;  // send an HTTP/1.0 request
    // -1 (or empty) takes the program-wide setting.
    int32_t connectTimeoutMs = -1;
    int32_t transferTimeoutMs = -1;
    int64_t maxBodyBytes = -1;
    QString caFile;
    // When set, the host of the address and of every redirect is looked up through it and libcurl
    // is handed the address it gives (a fixed-address list), so the system's resolver is never
    // asked. A name it gives no address for fails the request as not resolved.
    HostResolver resolver;
    // When set, asked while the transfer runs (at once after a signal, at least once a second):
    // true ends the request as stopped, and no further hop is asked.
    std::function<bool()> stopped;
};

struct HttpResponse
{
    bool ok = false;      // a complete reply arrived (any status)
    int32_t status = 0;   // the HTTP status of the last reply, 0 when none arrived
    int64_t contentLength = -1;  // the Content-Length the server announced, -1 when none
    QByteArray body;
    QString error;        // why the request failed; empty when ok
};

// Fetches the URL, following up to five redirects (an HTTPS request only to HTTPS). On failure
// the response is not ok, its error says why and the current error is set to the same.
HttpResponse HttpGet(const HttpRequest& request);

}  // namespace Net
