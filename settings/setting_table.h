// Every value under the server's settings key, each declared once: its
// name as the settings file spells it, its type and its default. Code reads
// and writes them through setting.h, never by a name of its own.
//
// A new setting is one line here; where it is used, `Load(store, setting::kX)`
// reads it (a missing value written back, a wrong one told) and `Save`
// writes it. One the server document keeps while it runs is read at start
// into its field of ServerSettings (server_settings.h), whose initializer
// is the declared default.
#pragma once

#include "settings/camera_settings.h"
#include "settings/setting.h"
#include "settings/setting_defaults.h"

#include <string_view>

namespace setting {

// ---- the server, loaded at start (server_settings.h) ----
// Default: 80 when this process may listen there, else 8080 (DefaultPort).
inline constexpr NumberSetting kPort{"Port", 80};
inline constexpr TextSetting kBindingIp{"BindingIp", "127.0.0.1"};
// Default: the program's name and version (DefaultServerName).
inline constexpr TextSetting kServerName{"ServerName", ""};
inline constexpr TextSetting kStatsApp{"StatsApp", "Notepad.exe"};
inline constexpr FlagSetting kHostnameLookups{"HostnameLookups", false};
inline constexpr FlagSetting kEnableFileLogging{"EnableFileLogging", false};
// How the access log writes its lines (LogFormat in server_settings.h).
inline constexpr NumberSetting kLogFormat{"LogFormat", 0};
inline constexpr FlagSetting kBehindFirewall{"BehindFirewall", false, FlagOn::OnlyOne};
inline constexpr TextSetting kFirewall{"Firewall", "127.0.0.1"};
inline constexpr FlagSetting kUsePhp{"UsePHP", false, FlagOn::OnlyOne};
inline constexpr TextSetting kPhpLocation{"PHP-Location", ""};
// The blocked-address list's file in the data folder.
inline constexpr TextSetting kHostBlockFile{"HostBlockFile", "Blocked Addresses.txt"};
// Only its presence counts: the first run was completed.
inline constexpr NumberSetting kFirstTimeRun{"FirstTimeRun", 1};
inline constexpr NumberSetting kHeaderTimeout{"HeaderTimeout", kDefaultHeaderTimeoutSeconds};
inline constexpr NumberSetting kSendTimeout{"SendTimeout", kDefaultSendTimeoutSeconds};
inline constexpr NumberSetting kBodyTimeout{"BodyTimeout", kDefaultBodyTimeoutSeconds};
inline constexpr NumberSetting kMinBodyRate{"MinBodyRate", kDefaultMinBodyRate};
inline constexpr NumberSetting kMaxPrograms{"MaxPrograms", kDefaultMaxPrograms};
inline constexpr NumberSetting kMaxHitRecords{"MaxHitRecords", kDefaultMaxHitRecords};
inline constexpr NumberSetting kMaxHitRecordBytes{"MaxHitRecordBytes", kDefaultMaxHitRecordBytes};
inline constexpr NumberSetting kMaxConnectionsPerAddress{"MaxConnectionsPerAddress", kDefaultMaxConnectionsPerAddress};
inline constexpr FlagSetting kKeepAlive{"KeepAlive", true};
inline constexpr NumberSetting kKeepAliveRequests{"KeepAliveRequests", kDefaultKeepAliveRequests};
inline constexpr NumberSetting kKeepAliveTimeout{"KeepAliveTimeout", kDefaultKeepAliveTimeoutSeconds};
// Reverse proxies in front of the server, addresses and prefixes: the
// client their forwarding header names is the one served.
inline constexpr TextSetting kTrustedProxies{"TrustedProxies", ""};
// The header they write: "X-Forwarded-For", or RFC 7239's "Forwarded".
inline constexpr TextSetting kTrustedProxyHeader{"TrustedProxyHeader", "X-Forwarded-For"};
// 0: no HTTPS. Off in every profile until the owner picks a port
// (DefaultHttpsPort is what is offered then).
inline constexpr NumberSetting kHttpsPort{"HttpsPort", 0};
// PEM files; both empty: the certificate the server makes for itself.
inline constexpr TextSetting kTlsCertificate{"TlsCertificate", ""};
inline constexpr TextSetting kTlsPrivateKey{"TlsPrivateKey", ""};
// Plain-HTTP requests from other machines are sent to HTTPS.
inline constexpr FlagSetting kRedirectToHttps{"RedirectToHttps", false};

// ---- the site (site/web_view.h) ----
// Default: "My WebPages" in the user's documents folder.
inline constexpr TextSetting kWorkingFolder{"WorkingFolder", ""};
// Default: the account's name.
inline constexpr TextSetting kUserName{"UserName", ""};
inline constexpr TextSetting kUserEmail{"UserEmail", ""};
inline constexpr FlagSetting kEmitUpcatchScript{"EmitUpcatchScript", true};
inline constexpr NumberSetting kMaxPostSizeMb{"MaxPostSize", 4};
inline constexpr FlagSetting kEverythingIsPasswordProtected{"EverythingIsPasswordProtected", false};
inline constexpr FlagSetting kListingIsTooCute{"ListingIsTooCute", false};
// How listings look (ListingStyle in server_settings.h); the default is a
// new profile's: one that has run before keeps the classic page, 0.
inline constexpr NumberSetting kListingStyle{"ListingStyle", 1};
// Table listings offer the folder as one ZIP download.
inline constexpr FlagSetting kAllowFolderDownload{"AllowFolderDownload", true};
inline constexpr FlagSetting kAllowListing{"AllowListing", true};
inline constexpr FlagSetting kAllowExecute{"AllowExecute", true};
inline constexpr FlagSetting kTextFilesAreUtf8{"TextFilesAreUtf8", true};
inline constexpr FlagSetting kServeHiddenFiles{"ServeHiddenFiles", false};
inline constexpr FlagSetting kCompress{"Compress", true};
// A flag per standard folder, named by the folder: whether it is protected.
inline constexpr std::string_view kStandardFoldersKey = "StandardFolders";

// ---- the webcam (camera_settings.h) ----
// The capture driver to connect. Its presence at start turns the camera on;
// an absent value counts as driver 0 where a page asks whether there is a
// camera, and kNoCaptureDevice says there is none.
inline constexpr NumberSetting kCaptureDevice{"CaptureDevice", 0};
inline constexpr FlagSetting kCaptureDeviceShow{"CaptureDeviceShow", false};
inline constexpr NumberSetting kCameraFrequency{"CameraFrequency", kDefaultCameraFrequency};
inline constexpr NumberSetting kCameraCycles{"CameraCycles", kDefaultCameraCycles};
inline constexpr NumberSetting kCompressionQuality{"CompressionQuality", kDefaultCompressionQuality};

// ---- the desktop windows ----
// The main window's placement, as Qt saves a window's geometry (base64).
inline constexpr TextSetting kMainPlacement{"Main", ""};
// Remembered answers and notices not to be shown again: absent until the
// operator ticks the box, and asked or shown while absent.
inline constexpr FlagSetting kCloseToTray{"CloseToTray", false};
inline constexpr FlagSetting kMinimizeToTray{"MinimizeToTray", false};
inline constexpr FlagSetting kClosePreview{"ClosePreview", false};
inline constexpr FlagSetting kMinimizePreview{"MinimizePreview", false};
// The column widths of a list, a value per column named by its title.
inline constexpr std::string_view kHitListColumnsKey = "ViewColumns";
inline constexpr std::string_view kShareColumnsKey = "ColumnsFolders";
inline constexpr std::string_view kExecutableColumnsKey = "ColumnsExes";

}  // namespace setting
