/*
 * Loads and saves the message template as keys of one INI section. A value that a key=value line
 * cannot hold is turned into a quoted, escaped form, and back again on reading. LoadTemplate lays
 * each key it finds over the defaults, cutting text fields to kMaxTemplateField characters.
 * SaveTemplate starts from the file's existing document, so other keys and sections are kept.
 */
#include "lanterne/email_template.h"

#include "lanterne/text_shape.h"
#include "support/file_store.h"
#include "support/ini_file.h"
#include "support/text.h"

namespace {

constexpr std::string_view kSection = "Template";

bool NeedsQuoting(std::string_view value)
{
    if (value.empty())
        return false;
    // Edge blanks, a leading quote, CR, LF or a backslash force quoting; a plain value that both
    // starts and ends with '"' would otherwise be unquoted when read back.
    bool blankAtEdge = kBlanks.find(value.front()) != std::string_view::npos ||
                       kBlanks.find(value.back()) != std::string_view::npos;
    return blankAtEdge || value.front() == '"' || value.find_first_of("\r\n\\") != std::string_view::npos;
}

char Unescaped(char c)
{
    switch (c) {
    case 'r':
        return '\r';
    case 'n':
        return '\n';
    case 't':
        return '\t';
    default:
        return c;
    }
}

void ReadField(const IniDocument& document, std::string_view key, std::string& field)
{
    if (std::optional<std::string_view> stored = document.Get(kSection, key))
        field = CutToChars(DecodeTemplateValue(*stored), kMaxTemplateField);
}

}  // namespace

std::string EncodeTemplateValue(std::string_view value)
{
    if (!NeedsQuoting(value))
        return std::string(value);
    std::string stored = "\"";
    for (char c : value) {
        switch (c) {
        case '\r':
            stored += "\\r";
            break;
        case '\n':
            stored += "\\n";
            break;
        case '\t':
            stored += "\\t";
            break;
        case '\\':
            stored += "\\\\";
            break;
        case '"':
            stored += "\\\"";
            break;
        default:
            stored += c;
        }
    }
    return stored + "\"";
}

std::string DecodeTemplateValue(std::string_view stored)
{
    // A lone '"' is under two characters and is returned as it stands.
    if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"')
        return std::string(stored);
    std::string_view inner = stored.substr(1, stored.size() - 2);
    std::string value;
    for (size_t at = 0; at < inner.size(); ++at) {
        // A backslash as the last inner character is kept as it is, and an unknown escape such as
        // \q yields q; stored "a\nb" in quotes decodes to a, LF, b.
        bool escape = inner[at] == '\\' && at + 1 < inner.size();
        value += escape ? Unescaped(inner[++at]) : inner[at];
    }
    return value;
}

bool ReadUseName(std::string_view stored)
{
    std::string_view text = TrimView(stored);
    // Any other text, an empty value included, leaves UseName on.
    return !(EqualsIgnoreCase(text, "FALSE") || text == "0");
}

EmailTemplate LoadTemplate(const std::string& path)
{
    EmailTemplate emailTemplate;
    FileRead file = ReadWholeFile(path);
    if (file.status != ReadStatus::Ok)
        return emailTemplate;
    IniDocument document = IniDocument::Parse(file.text);
    if (std::optional<std::string_view> useName = document.Get(kSection, "UseName"))
        emailTemplate.useName = ReadUseName(*useName);
    ReadField(document, "Greeting", emailTemplate.greeting);
    ReadField(document, "Subject", emailTemplate.subject);
    ReadField(document, "Body", emailTemplate.body);
    return emailTemplate;
}

bool SaveTemplate(const std::string& path, const EmailTemplate& emailTemplate)
{
    FileRead file = ReadWholeFile(path);
    // Only a Failed read stops the save; any other status parses whatever text the read returned
    // as the starting document.
    if (file.status == ReadStatus::Failed)
        return false;
    IniDocument document = IniDocument::Parse(file.text);
    // The && chain stops at the first Put that fails, and the file is then left as it was.
    bool stored = document.Put(kSection, "UseName", emailTemplate.useName ? "TRUE" : "FALSE") &&
                  document.Put(kSection, "Greeting", EncodeTemplateValue(emailTemplate.greeting)) &&
                  document.Put(kSection, "Subject", EncodeTemplateValue(emailTemplate.subject)) &&
                  document.Put(kSection, "Body", EncodeTemplateValue(emailTemplate.body));
    return stored && ReplaceFile(path, document.Serialize()).has_value();
}
