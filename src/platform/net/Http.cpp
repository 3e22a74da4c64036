/*
 * Fetches a URL with a blocking GET through libcurl bound at run time. HttpGet checks the address,
 * settles the limits, gets the function table from LoadCurl and fills one Transfer, which
 * SetOptions prepares and Perform runs. Without a resolver libcurl follows redirects itself; with
 * one, Perform goes hop by hop and AimAtHop fixes each host's address first. The body gathers in
 * the Transfer's sink through appendBody, and Outcome turns the result code into the response. The
 * handle keeps pointers into the Transfer and the request, so both must stay in place until
 * easy_cleanup.
 */
#include "platform/net/Http.h"

#include "platform/dynlib/RuntimeLibrary.h"
#include "platform/err/Err.h"

#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>

namespace Net {
namespace {

// libcurl, loaded at the first request: a run that asks nothing of the network maps neither it nor
// the TLS, directory and compression libraries it brings, nor spends its start on relocating them.
struct Curl
{
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    // Variadic and called without curl's type-checking macro, so each value must already have the
    // type its option reads: hence the 1L literals and the casts to long and curl_off_t.
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The library once initialised, or null with the reason in failure.
const Curl* LoadCurl(QString& failure)
{
    static Curl curl;
    static QString loadFailure;
    // Runs once, even when several threads make the first request together. A failed load is
    // remembered and not tried again: later calls get null and the same reason.
    static const bool loaded = [] {
        const bool bound = DynLib::Load(QStringLiteral("curl"), OST_CURL_SONAME_MAJOR, {
            {curl.global_init, "curl_global_init"},
            {curl.easy_init, "curl_easy_init"},
            {curl.easy_setopt, "curl_easy_setopt"},
            {curl.easy_perform, "curl_easy_perform"},
            {curl.easy_getinfo, "curl_easy_getinfo"},
            {curl.easy_cleanup, "curl_easy_cleanup"},
            {curl.easy_strerror, "curl_easy_strerror"},
            {curl.slist_append, "curl_slist_append"},
            {curl.slist_free_all, "curl_slist_free_all"},
        }, loadFailure);
        // Must come before the first easy_init; inside the static initialiser it runs once, while
        // other threads wait.
        if (bound)
            curl.global_init(CURL_GLOBAL_DEFAULT);
        return bound;
    }();
    failure = loadFailure;
    return loaded ? &curl : nullptr;
}

struct BodySink
{
    QByteArray body;
    int64_t limit = 0;
    // Tells a refused body from other write errors: libcurl reports both as CURLE_WRITE_ERROR,
    // which errorNumber would turn into HttpConnectionAborted.
    bool tooLarge = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t length = size * count;
    // The limit itself still fits: with a limit of 1000 and 900 bytes held, a piece of 100 is
    // taken and one of 101 is refused whole.
    if (sink->body.size() + int64_t(length) > sink->limit) {
        sink->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    sink->body.append(data, qsizetype(length));
    return length;
}

// Ends the transfer once the caller says it is stopped; libcurl asks while it waits.
int stopCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* stopped = static_cast<const std::function<bool()>*>(user);
    return (*stopped)() ? 1 : 0;
}

// Codes without a case, such as a broken receive, become HttpConnectionAborted. A redirect that
// Perform refuses for its scheme arrives as CURLE_UNSUPPORTED_PROTOCOL and so counts as
// HttpBadUrl.
int32_t errorNumber(CURLcode code)
{
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK: return HttpStopped;
    case CURLE_OPERATION_TIMEDOUT: return HttpTimeout;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpBadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpNameNotResolved;
    case CURLE_COULDNT_CONNECT: return HttpCannotConnect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE: return HttpSecureFailure;
    case CURLE_FILESIZE_EXCEEDED: return HttpBodyTooLarge;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_BAD_CONTENT_ENCODING: return HttpInvalidResponse;
    default: return HttpConnectionAborted;
    }
}

// Redirects followed at most.
constexpr int kMaxRedirects = 5;

// An IPv4 or IPv6 address written as a URL's host: nothing to look up.
bool IsAddressLiteral(const QString& host)
{
    // QUrl::host() gives an IPv6 address without its brackets, so a colon is enough to tell one.
    // The IPv4 pattern counts digits only and does not check that each part is at most 255.
    static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    return host.contains(u':') || ipv4.match(host).hasMatch();
}

// Takes the response with whatever is already filled in, so a status or content length received
// before the failure stays in it.
HttpResponse fail(HttpResponse response, int32_t number, const QString& error)
{
    response.ok = false;
    response.error = error;
    Err::Raise(number, error, QStringLiteral("HttpGet"));
    return response;
}

// The time-outs, body limit and certificate file of a request: its own, else the program's.
struct Limits
{
    long connectTimeout;
    long transferTimeout;
    int64_t maxBodyBytes;
    QString caFile;
};

// Only negative numbers fall back to the settings: a connectTimeoutMs of -1 becomes the program's
// 10000 by default, while 0 is passed on as the request's own value.
Limits LimitsOf(const HttpRequest& request)
{
    const HttpSettings settings = ProgramSettings::Get<HttpSettings>();
    return {request.connectTimeoutMs >= 0 ? request.connectTimeoutMs : settings.connectTimeoutMs,
            request.transferTimeoutMs >= 0 ? request.transferTimeoutMs : settings.transferTimeoutMs,
            request.maxBodyBytes >= 0 ? request.maxBodyBytes : settings.maxBodyBytes,
            request.caFile.isEmpty() ? settings.caFile : request.caFile};
}

// A request's libcurl handle and what the handle points to while it lives.
struct Transfer
{
    // The handle is null when libcurl cannot create one, which the caller must check. Nothing is
    // released by a destructor; HttpGet frees the handle and both lists.
    explicit Transfer(const Curl* api) : api(api), curl(api->easy_init()) {}

    const Curl* api;
    CURL* curl;
    // libcurl keeps the pointer to a list and copies nothing, so both lists may be freed only
    // after the handle is done with them.
    curl_slist* headers = nullptr;
    curl_slist* fixedAddresses = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    BodySink sink;
};

// Everything set on the handle before the first transfer. The texts are copied by libcurl.
void SetOptions(Transfer& t, const HttpRequest& request, const QByteArray& url, bool secure, const Limits& limits)
{
    const Curl* api = t.api;
    CURL* curl = t.curl;
    const QByteArray agent = request.userAgent.toUtf8();
    const QByteArray user = request.userName.toUtf8();
    const QByteArray password = request.password.toUtf8();
    const QByteArray caPath = limits.caFile.toLocal8Bit();

    t.headers = api->slist_append(nullptr, "Pragma: no-cache");
    t.headers = api->slist_append(t.headers, "Cache-Control: no-cache");

    api->easy_setopt(curl, CURLOPT_URL, url.constData());
    api->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(curl, CURLOPT_ERRORBUFFER, t.errorBuffer);
    api->easy_setopt(curl, CURLOPT_HTTPHEADER, t.headers);
#if LIBCURL_VERSION_NUM >= 0x075500
    // From 7.85.0 (0x075500) libcurl takes the protocols as text and deprecates the bit masks of
    // the other branch. A request that starts on https may be redirected to https only.
    api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
#else
    api->easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    api->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS,
                     secure ? long(CURLPROTO_HTTPS) : long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // With a resolver of the caller's, each redirect is followed here, so that its host is looked
    // up through that resolver too.
    api->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.resolver ? 0L : 1L);
    // Counts only when libcurl follows by itself; Perform keeps the same limit for the hops it
    // follows.
    api->easy_setopt(curl, CURLOPT_MAXREDIRS, long(kMaxRedirects));
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeout);
    api->easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.transferTimeout);
    // Stops a reply whose announced size is too large before its body is read; appendBody catches
    // those that announce none.
    api->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.sink.limit));
    api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caPath.isEmpty())
        api->easy_setopt(curl, CURLOPT_CAINFO, caPath.constData());
    if (request.http10)
        api->easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    if (!agent.isEmpty())
        api->easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    if (!user.isEmpty()) {
        api->easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        api->easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    api->easy_setopt(curl, CURLOPT_WRITEDATA, &t.sink);
    // libcurl calls the progress function only with NOPROGRESS off. It gets the address of
    // request.stopped itself, in the type stopCheck casts back to.
    if (request.stopped) {
        api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        api->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopCheck);
        api->easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::function<bool()>*>(&request.stopped));
    }
}

// Points the handle at one hop's address, with the address the caller's resolver gives for its
// host (none for an address literal); the failure, when the resolver gives none.
QString AimAtHop(Transfer& t, const HttpRequest& request, const QByteArray& hopUrl)
{
    const QUrl at(QString::fromUtf8(hopUrl), QUrl::StrictMode);
    const QString host = at.host();
    if (!IsAddressLiteral(host)) {
        const QString address = request.resolver(host);
        // A resolver reports failure either by an empty text or by one starting with "Error"; both
        // end the request.
        if (address.isEmpty() || address.startsWith(QLatin1String("Error")))
            return QStringLiteral("%1: the host name %2 could not be resolved (%3)")
                .arg(QString::fromUtf8(hopUrl), host, address);
        // libcurl matches a fixed address by host and port, so the port must be the one it will
        // connect to: https without a port gives an entry like "host:443:address".
        const int port = at.port(at.scheme().toLower() == QLatin1String("https") ? 443 : 80);
        t.fixedAddresses = t.api->slist_append(
            t.fixedAddresses, QStringLiteral("%1:%2:%3").arg(host).arg(port).arg(address).toUtf8().constData());
        t.api->easy_setopt(t.curl, CURLOPT_RESOLVE, t.fixedAddresses);
    }
    t.api->easy_setopt(t.curl, CURLOPT_URL, hopUrl.constData());
    // With libcurl not following, the body of a redirect reply lands in the sink too; left there,
    // it would precede the final body and count towards the limit.
    t.sink.body.clear();
    return {};
}

// Runs the transfer, following the redirects here when the caller resolves: the last result and
// HTTP status, or the failure to resolve a hop's host in resolveFailure.
CURLcode Perform(Transfer& t, const HttpRequest& request, const QUrl& url, const QByteArray& urlBytes, bool secure,
                 long& status, QString& resolveFailure)
{
    const Curl* api = t.api;
    CURL* curl = t.curl;
    CURLcode code = CURLE_OK;
    QByteArray hopUrl = urlBytes;
    // hop is the number of redirects followed so far. Without a resolver the loop ends in its
    // first pass.
    for (int hop = 0;; ++hop) {
        // Asked before each hop, so that a stopped request reaches neither the resolver nor the
        // next server.
        if (request.stopped && request.stopped())
            return CURLE_ABORTED_BY_CALLBACK;
        if (request.resolver) {
            resolveFailure = AimAtHop(t, request, hopUrl);
            // code may still be CURLE_OK here, so the caller has to look at resolveFailure before
            // it trusts the result.
            if (!resolveFailure.isEmpty())
                return code;
        }
        code = api->easy_perform(curl);
        api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* next = nullptr;
        // A 3xx reply without a Location, such as 304, gives no next address and is returned as
        // the final reply. libcurl makes a relative Location absolute here.
        if (!request.resolver || code != CURLE_OK || status / 100 != 3
            || api->easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
            return code;
        const QUrl target(QString::fromUtf8(next), QUrl::StrictMode);
        const QString targetScheme = target.scheme().toLower();
        // secure describes the first address, not the current hop, matching
        // CURLOPT_REDIR_PROTOCOLS: a request begun on http may go to https and back.
        const bool allowed = targetScheme == QLatin1String("https") || (!secure && targetScheme == QLatin1String("http"));
        // Hops 0 to 4 may each lead on; a redirect in the reply to hop 5 would be the sixth and is
        // refused.
        if (hop >= kMaxRedirects || !allowed)
            return hop >= kMaxRedirects ? CURLE_TOO_MANY_REDIRECTS : CURLE_UNSUPPORTED_PROTOCOL;
        // As libcurl does when it follows: the user name and password go to the first host only.
        if (target.host().compare(url.host(), Qt::CaseInsensitive) != 0 || target.port(-1) != url.port(-1)) {
            api->easy_setopt(curl, CURLOPT_USERNAME, nullptr);
            api->easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
        }
        // next points into the handle's memory, which the next transfer may replace, hence the
        // copy.
        hopUrl = QByteArray(next);
    }
}

// The response to a transfer that ended with code: its body, or why it failed.
HttpResponse Outcome(HttpResponse response, Transfer& t, CURLcode code, const QByteArray& urlBytes)
{
    if (code == CURLE_OK) {
        response.ok = true;
        response.body = std::move(t.sink.body);
        return response;
    }
    const QString where = QString::fromUtf8(urlBytes) + QStringLiteral(": ");
    // Tested before the code is translated. The part of the body already read stays in the sink
    // and is not handed out.
    if (t.sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return fail(response, HttpBodyTooLarge,
                    where + QStringLiteral("the reply is larger than %1 bytes").arg(t.sink.limit));
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return fail(response, HttpStopped, where + QStringLiteral("the request was stopped"));
    QString detail = QString::fromUtf8(t.errorBuffer).trimmed();
    // Codes that Perform returns itself, such as CURLE_TOO_MANY_REDIRECTS, come without a text in
    // the buffer.
    if (detail.isEmpty())
        detail = QString::fromUtf8(t.api->easy_strerror(code));
    return fail(response, errorNumber(code), where + detail);
}

}  // namespace

HttpSettings HttpSettings::Initial()
{
    HttpSettings initial;
    // An unset variable gives an empty text, with which SetOptions leaves libcurl's own
    // certificate store in use.
    initial.caFile = qEnvironmentVariable("OSTREL_CA_FILE");
    return initial;
}

HttpResponse HttpGet(const HttpRequest& request)
{
    HttpResponse response;
    const QUrl url(request.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Checked before LoadCurl, so a bad address fails without loading the library.
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fail(response, HttpBadUrl, QStringLiteral("Not an http or https address: ") + request.url);
    const bool secure = scheme == QLatin1String("https");
    const Limits limits = LimitsOf(request);

    QString loadFailure;
    const Curl* api = LoadCurl(loadFailure);
    if (!api)
        return fail(response, HttpConnectionAborted, QStringLiteral("Cannot load libcurl: ") + loadFailure);
    Transfer t(api);
    if (!t.curl)
        return fail(response, Err::OutOfMemory, QStringLiteral("Cannot start an HTTP request"));
    // Has to be set before SetOptions, which hands the limit to libcurl as well.
    t.sink.limit = limits.maxBodyBytes;

    const QByteArray urlBytes = url.toEncoded();
    SetOptions(t, request, urlBytes, secure, limits);
    long status = 0;
    QString resolveFailure;
    const CURLcode code = Perform(t, request, url, urlBytes, secure, status, resolveFailure);

    curl_off_t contentLength = -1;
    api->easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
    // The content length had to be read while the handle lived, and the lists go after the handle
    // that points to them. Freeing a null list does nothing, as when no address was fixed.
    api->easy_cleanup(t.curl);
    api->slist_free_all(t.headers);
    api->slist_free_all(t.fixedAddresses);
    // Comes before Outcome, which would take the CURLE_OK of an unresolved hop for success.
    if (!resolveFailure.isEmpty())
        return fail(response, HttpNameNotResolved, resolveFailure);

    response.status = int32_t(status);
    response.contentLength = contentLength;
    return Outcome(std::move(response), t, code, urlBytes);
}

}  // namespace Net
