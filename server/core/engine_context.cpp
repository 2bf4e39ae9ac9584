/*
 * Answers the HTTP engine's questions from the settings, the blocked list and the ledger, and,
 * once Attach has run, from the site configuration and the credential checker. Values derived from
 * the settings are stored by RefreshAddresses and CaptureEnvironment, and the getters only hand
 * them back.
 */
#include "server/core/engine_context.h"

#include "server/core/blocked_list.h"
#include "server/core/credential_checker.h"
#include "server/core/request_ledger.h"
#include "site/starter_site.h"
#include "site/web_view.h"
#include "support/authority.h"

#include <unistd.h>

#include <utility>

EngineContext::EngineContext(const ServerSettings& settings, const BlockedList& blocked, RequestLedger& ledger,
                             std::string bodySpoolFolder)
    : settings_(settings), blocked_(blocked), ledger_(ledger), bodySpoolFolder_(std::move(bodySpoolFolder))
{
    // Run here so the address getters have values before any later refresh.
    RefreshAddresses();
}

void EngineContext::Attach(const WebView& site, CredentialChecker& credentials)
{
    // Stored, not owned; every site-based answer below dereferences these, so nothing may ask
    // before Attach.
    site_ = &site;
    credentials_ = &credentials;
}

void EngineContext::RefreshAddresses()
{
    siteAddress_ = GetSiteAddress();
    // As programs read a server name (RFC 3875, section 4.1.14): an IPv6
    // address in brackets.
    programAddress_ = FormatAuthority(VisitableAddress(settings_.bindingIp), std::nullopt);
    proxies_.prefixes = settings_.trustedProxies;
    // An exact, case-sensitive match on "Forwarded"; any other value, an empty one included, picks
    // X-Forwarded-For.
    proxies_.header = settings_.trustedProxyHeader == "Forwarded" ? ForwardedHeader::Forwarded
                                                                  : ForwardedHeader::XForwardedFor;
}

void EngineContext::CaptureEnvironment()
{
    // Cleared first so a repeated capture replaces the copy; environ ends with a null pointer.
    environment_.clear();
    for (char** entry = environ; *entry; ++entry)
        environment_.emplace_back(*entry);
}

uint32_t EngineContext::MaxPostBytes() const
{
    return site_->MaxPostBytes();
}

bool EngineContext::EverythingIsPasswordProtected() const
{
    return site_->EverythingIsPasswordProtected();
}

const SiteMap& EngineContext::Site() const
{
    return *site_;
}

ListingSettings EngineContext::Listing() const
{
    // The cat script goes in only for a listing the site marks as too cute; otherwise that part is
    // empty.
    std::string_view catScript = site_->ListingIsTooCute() ? kCatScriptSnippet : std::string_view();
    return {{site_->UserName(), std::string(kBackButtonSnippet), std::string(catScript)},
            site_->WorkingFolder(),
            site_->ServesHiddenFiles() ? HiddenNames::Show : HiddenNames::Hide,
            site_->Form().listingStyle,
            site_->Form().allowFolderDownload};
}

void EngineContext::CheckCredentials(std::string_view user, std::string_view password, std::string_view address,
                                     std::weak_ptr<const void> client, std::function<void(CredentialCheck)> done)
{
    credentials_->Check(user, password, address, std::move(client), std::move(done));
}

bool EngineContext::IsBlocked(std::string_view address, time_t when)
{
    return blocked_.IsBlocked(address, when);
}

void EngineContext::QueueRequest(const std::shared_ptr<Request>& request)
{
    ledger_.Add(request);
}
