// What the HTTP engine asks of the server that owns it. The server document
// implements it; the engine never reaches above this interface.
#pragma once

#include "server/engine/forwarded_client.h"
#include "server/engine/listing_page.h"
#include "server/engine/listing_reader.h"
#include "server/engine/site_records.h"
#include "settings/server_settings.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Request;
class SiteMap;

// What a folder listing takes from the server: its look, its decoration,
// and the site's root folder, which listings never show.
struct ListingSettings {
    ListingDecor decor;
    std::string_view workingFolder;
    HiddenNames hiddenNames = HiddenNames::Hide;
    ListingStyle style = ListingStyle::Classic;
    bool offersFolderDownload = false;
};

class ServerContext {
public:
    virtual ~ServerContext() = default;

    virtual const std::string& ServerName() const = 0;
    // The address visitors use, without a scheme ("host" or "host:port").
    virtual const std::string& SiteAddress() const = 0;
    virtual bool HostnameLookups() const = 0;
    virtual uint32_t MaxPostBytes() const = 0;
    virtual bool EverythingIsPasswordProtected() const = 0;
    virtual uint32_t HeaderTimeoutSeconds() const = 0;
    // Seconds without progress allowed while sending an answer, and while
    // receiving a request body.
    virtual uint32_t SendTimeoutSeconds() const = 0;
    virtual uint32_t BodyTimeoutSeconds() const = 0;
    // Bytes a second a request body must keep up once its grace has passed.
    virtual uint32_t MinBodyRate() const = 0;
    // Whether connections stay open for further requests; how many answers
    // one gives at most (0: no limit), and how long it may wait idle.
    virtual bool KeepAlive() const = 0;
    virtual uint32_t KeepAliveRequests() const = 0;
    virtual uint32_t KeepAliveTimeoutSeconds() const = 0;
    // Where program bodies too big to hold in memory are spooled.
    virtual const std::string& BodySpoolFolder() const = 0;
    // The exposed folders and scripts; live, so changes apply to the next request.
    virtual const SiteMap& Site() const = 0;
    virtual ListingSettings Listing() const = 0;

    // What started programs are told (CGI/1.1).
    virtual uint32_t Port() const = 0;
    virtual uint32_t HttpsPort() const = 0;  // 0 while HTTPS does not serve
    // Plain-HTTP requests from other machines are all sent to HTTPS.
    virtual bool RedirectToHttps() const = 0;
    virtual const std::string& BindingIp() const = 0;
    // The interpreter for PHP pages; empty while PHP is off.
    virtual const std::string& PhpLocation() const = 0;
    // The server's own environment as captured when listening last started,
    // "NAME=value" entries: the first part of every program's environment.
    virtual const std::vector<std::string>& ProcessEnvironment() const = 0;

    // The verdict on Basic credentials reaches `done` on the loop thread:
    // at once when no password hash is needed, else once one made on
    // another thread is ready. `address` is the client's: one that keeps
    // failing waits longer for its verdicts. `client` expires when the
    // connection goes: a check not yet begun is then dropped.
    virtual void CheckCredentials(std::string_view user, std::string_view password, std::string_view address,
                                  std::weak_ptr<const void> client, std::function<void(CredentialCheck)> done) = 0;
    virtual bool IsBlocked(std::string_view address, time_t when) = 0;
    // The reverse proxies whose header names the client; none by default.
    virtual const TrustedProxies& Proxies() const = 0;
    // The answer is decided: the request goes to the hit records and, once
    // nothing more is sent for it (its answer went out whole on a connection
    // kept for the next request, or its connection ended), to the access log.
    virtual void QueueRequest(const std::shared_ptr<Request>& request) = 0;
};
