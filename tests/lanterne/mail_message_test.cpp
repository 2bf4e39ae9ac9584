/*
 * Checks how a plain-text mail is built from sender, recipient, subject and body. The tests cover
 * the headers written, CR LF line ends throughout, and the refusal of addresses and subjects that
 * could inject extra headers. They also cover encoding a non-ASCII subject into encoded words and
 * the shape of the Date header. ComposeMessage gives an empty optional when any input is refused,
 * so its result must be checked before use.
 */
#include "lanterne/mail_message.h"

#include <gtest/gtest.h>

TEST(MailMessage, ComposesHeadersAndACrLfBody)
{
    // The last argument becomes the left part of the Message-ID, and its right part is the domain
    // after "@" in the sender, as the Message-ID check below expects.
    std::optional<std::string> text = ComposeMessage(
        {"me@home.example", "ann@x.org", "My Internet Address", "Hello Ann,\n\nline\r\nlast"}, 1064412302, "abc.1");
    ASSERT_TRUE(text);
    // The first blank line splits headers from body. head keeps the last header's CR LF, so every
    // header can be searched with CR LF on both sides.
    size_t split = text->find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos);
    std::string head = text->substr(0, split + 2);
    std::string body = text->substr(split + 4);
    EXPECT_TRUE(head.starts_with("Date: ")) << head;
    EXPECT_NE(head.find("\r\nFrom: me@home.example\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nTo: ann@x.org\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nSubject: My Internet Address\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nMessage-ID: <abc.1@home.example>\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nContent-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    EXPECT_EQ(body, "Hello Ann,\r\n\r\nline\r\nlast\r\n");
    // Every LF in the whole message must follow a CR. The text starts with "Date: ", so at - 1
    // never reads before the start.
    for (size_t at = 0; at < text->size(); ++at) {
        if ((*text)[at] == '\n') {
            ASSERT_EQ((*text)[at - 1], '\r') << "bare LF at " << at;
        }
    }
}

TEST(MailMessage, DateHeaderFollowsTheStandardForm)
{
    // Only the shape is checked because the zone offset depends on the machine: 31 characters, a
    // comma after the three-letter day, and the offset's sign at index 26.
    std::string date = MailDate(1064412302);
    // "Wed, 24 Sep 2003 14:05:02 +0000" in some zone.
    ASSERT_EQ(date.size(), 31u) << date;
    EXPECT_EQ(date[3], ',');
    EXPECT_TRUE(date[26] == '+' || date[26] == '-') << date;
}

TEST(MailMessage, UnsafeAddressesAndSubjectsAreRefused)
{
    // The refused addresses contain a line break, a blank or angle brackets, or lack a local part,
    // a domain or the "@". Each one must also make ComposeMessage fail as sender and as recipient.
    const char* unsafe[] = {"ann@x.org\r\nBcc: all@x.org",
                            "ann@x.org\n",
                            "ann@x.org\r",
                            "ann x@org",
                            "<ann@x.org>",
                            "ann",
                            "@x.org",
                            "ann@",
                            ""};
    for (const char* address : unsafe) {
        EXPECT_FALSE(IsSafeMailAddress(address)) << address;
        EXPECT_FALSE(ComposeMessage({"me@h.example", address, "s", "b"}, 0, "u")) << address;
        EXPECT_FALSE(ComposeMessage({address, "ann@x.org", "s", "b"}, 0, "u")) << address;
    }
    // A CR LF in the subject would start a new header line, so the subject is refused as well.
    EXPECT_FALSE(ComposeMessage({"me@h.example", "ann@x.org", "Hi\r\nBcc: x@y", "b"}, 0, "u"));
    EXPECT_TRUE(IsSafeMailAddress("first.last+tag@sub.example.org"));
}

TEST(MailMessage, NonAsciiSubjectIsEncodedInFoldedWords)
{
    EXPECT_EQ(EncodeSubject("Plain"), "Plain");
    // The literal is split because "\xA9e" would be read as a single hex escape; the expected
    // result is one base64 encoded word.
    EXPECT_EQ(EncodeSubject("Adresse chang\xC3\xA9"
                            "e"),
              "=?UTF-8?B?QWRyZXNzZSBjaGFuZ8OpZQ==?=");
    std::string longSubject;
    for (int i = 0; i < 40; ++i)
        longSubject += "\xC3\xA9";  // 80 bytes: two words, no letter split
    std::string encoded = EncodeSubject(longSubject);
    // Eighty bytes must give exactly one fold, at or before column 75, splitting the subject into
    // two encoded words without splitting a two-byte letter.
    size_t fold = encoded.find("\r\n ");
    ASSERT_NE(fold, std::string::npos);
    EXPECT_LE(fold, 75u);
    EXPECT_EQ(encoded.find("\r\n ", fold + 1), std::string::npos);
}

TEST(MailMessage, LineEndsBecomeCrLf)
{
    // Line ends are normalised as in WithCrLfLineEnds, but a CR LF is always present at the end,
    // so an empty text becomes a single CR LF.
    EXPECT_EQ(CrLfText("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(CrLfText("a\r\n"), "a\r\n");
    EXPECT_EQ(CrLfText(""), "\r\n");
}
