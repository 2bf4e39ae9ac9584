// The message template: subject, greeting, body and the UseName switch,
// kept in template.txt, section "Template".
//
// A key=value line holds one line, but the body has several. A value that
// needs it is written quoted, with C escapes (\r \n \t \\ \"); a value read
// back that starts and ends with a double quote is unquoted and unescaped,
// and any other value is read as it stands, as a file written the plain way
// expects.
#pragma once

#include <string>
#include <string_view>

struct EmailTemplate {
    static constexpr std::string_view kDefaultBody =
        "It's DATE TIME.\r\nMy internet address has changed\r\nfrom OLD_ADDRESS to NEW_ADDRESS\r\n\r\nCheers!";

    std::string sampleName = "Friend";  // never stored: the preview's contact name
    std::string body{kDefaultBody};
    std::string subject = "My Internet Address";
    std::string greeting = "Hello";
    bool useName = true;
    std::string sampleAddress;  // never stored: the watched address when the dialog opens
};

// Longest greeting, subject or body read back, in characters.
inline constexpr size_t kMaxTemplateField = 255;

// The template with the file's keys over the defaults; the defaults alone
// when the file is missing or unreadable.
EmailTemplate LoadTemplate(const std::string& path);
// Writes all four keys, keeping whatever else the file holds.
bool SaveTemplate(const std::string& path, const EmailTemplate& emailTemplate);

// The template's stored form of one value, and its reading back.
std::string EncodeTemplateValue(std::string_view value);
std::string DecodeTemplateValue(std::string_view stored);
// "FALSE" and "0" (any case, blanks around) are off; any other text is on,
// as a missing key is.
bool ReadUseName(std::string_view stored);
