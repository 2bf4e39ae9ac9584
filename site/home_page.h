// The starter site's pages, assembled from fixed fragments: the home page
// "index.html", the small webcam page "remote.html" and the upload page
// "upcatch.html", which carries the upload script within it. The texts keep the placeholders USER_NAME, USER_EMAIL and
// COOKIE; PagePlaceholders gives what replaces them.
#pragma once

#include "support/replace_keys.h"

#include <span>
#include <string>
#include <string_view>

enum class UploadPage { Off, On };
enum class WebcamBlock { Off, On };
enum class EmailLink { Off, On };

// `shareNames` are the additional shares' names, each ending in "/".
std::string IndexPage(UploadPage upload, WebcamBlock webcam, EmailLink email, std::span<const std::string> shareNames);
std::string RemotePage();
std::string UploadPageText(EmailLink email, std::span<const std::string> shareNames);

// The owner's name and address, escaped for HTML, and the greeting script.
// Replaced text is not searched again, so an owner named "COOKIE" stays so.
Replacements PagePlaceholders(std::string_view userName, std::string_view userEmail);
