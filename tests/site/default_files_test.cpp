/*
 * Runs EmitDefaultFiles on a site folder inside a temporary profile and reads back index.html,
 * remote.html, upcatch.html and Scripts/upcatch.exe. The camera setting and emitUpcatchScript
 * decide which pages and which receiver exist, and the owner's name, mail and share names go into
 * the pages escaped. A file recorded through SiteWrittenFiles is replaced without a question,
 * while one changed by hand is replaced only when askToReplace answers yes, with the old one kept
 * as .bak. In the runs shown, EmitDefaultFiles returns true only when it placed a receiver that
 * was not there before.
 */
#include "site/default_files.h"

#include "settings/server_settings.h"
#include "site/resources.h"
#include "site/starter_site.h"
#include "site/written_files.h"
#include "tests/temp_profile.h"
#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Opening of the greeting script; each layout must carry it exactly once, whatever element holds
// it.
constexpr std::string_view kGreeting = "<script>\r\nif (Count()==1)";
constexpr std::string_view kCameraClosing =
    "</center></body><script language=JavaScript src=camget.js></script></html>\r\n";
constexpr std::string_view kPlainClosing = "</center></body></html>\r\n";
// Link from index.html to the upload page, expected only with the upload script on.
constexpr std::string_view kUploadLink = "<a href=\"upcatch.html\">click </a>";
// Row linking the main share, expected on every page whatever else is switched.
constexpr std::string_view kMainShareRow = "<b>My main share is <a href=\"share\">here</a></b>";

class DefaultFiles : public ::testing::Test {
protected:
    // Builds the site root and its Scripts folder before each test, and names the owner USER_NAME
    // with mail USER_EMAIL, strings the pages are then searched for.
    DefaultFiles()
    {
        fs::create_directories(root / "Scripts");
        input.root = root;
        input.scriptsFolder = root / "Scripts";
        input.userName = "USER_NAME";
        input.userEmail = "USER_EMAIL";
    }
    void SetWebcam(bool on)
    {
        // Only switching off writes to the registry; switching on leaves the fresh profile as it
        // is, and the cases with the camera on expect that to yield remote.html.
        if (!on)
            ServerRegistry().PutEntry("CaptureDevice", 0xFFFFFFFFu);
    }

    // Declared before root because root is initialized from profile.home, and members are
    // initialized in declaration order.
    TempProfile profile;
    fs::path root = fs::path(profile.home) / "www";
    DefaultFilesInput input;
};

}  // namespace

TEST_F(DefaultFiles, FourVariantsOfThePages)
{
    struct Case {
        bool upload, webcam;
        const char* greetingHolder;  // what carries the greeting in index.html
    } cases[] = {
        {true, true, "<a href=\"javascript:openremoteWindow()\">"},
        {false, true, "<a href=\"javascript:openremoteWindow()\">"},
        {true, false, "<tr><td>\r\n<script>"},
        {false, false, "</table>\r\n<script>\r\nif (Count()==1)"},
    };
    for (const Case& c : cases) {
        TempProfile scope;  // each variant on a clean profile and site
        fs::path site = fs::path(scope.home) / "www";
        fs::create_directories(site / "Scripts");
        // The input is pointed at this pass's site, since the constructor filled it in with the
        // fixture's own root.
        input.root = site;
        input.scriptsFolder = site / "Scripts";
        input.emitUpcatchScript = c.upload;
        SetWebcam(c.webcam);
        // A receiver is already in place in every variant, so each run must return false, and with
        // upload off the receiver is expected to be gone afterwards.
        WriteText(site / "Scripts/upcatch.exe", "an old receiver");

        EXPECT_FALSE(EmitDefaultFiles(input)) << "the receiver was already there";
        std::string index = ReadText(site / "index.html");
        std::string what = std::string("upload ") + (c.upload ? "on" : "off") + ", webcam " + (c.webcam ? "on" : "off");
        EXPECT_TRUE(index.starts_with("<html><head>\r\n")) << what;
        EXPECT_NE(index.find(c.greetingHolder), std::string::npos) << what << "\n" << index;
        EXPECT_EQ(Count(index, kGreeting), 1u) << what;
        // No COOKIE text may be left in the page in any layout.
        EXPECT_EQ(Count(index, "COOKIE"), 0u) << what;
        EXPECT_EQ(Count(index, kUploadLink), c.upload ? 1u : 0u) << what;
        EXPECT_EQ(Count(index, "name=\"myCam\""), c.webcam ? 1u : 0u) << what;
        EXPECT_EQ(Count(index, "return shakeScreen (12);"), c.webcam ? 1u : 0u) << what;
        EXPECT_TRUE(index.ends_with(c.webcam ? kCameraClosing : kPlainClosing)) << what;
        EXPECT_NE(index.find("<title>Welcome to USER_NAME's Web</title>"), std::string::npos) << what;
        EXPECT_NE(index.find(kMainShareRow), std::string::npos) << what;
        EXPECT_EQ(index.find("My Additional Shares are"), std::string::npos) << what;

        // remote.html follows the camera, while upcatch.html and the receiver follow the upload
        // switch.
        EXPECT_EQ(fs::exists(site / "remote.html"), c.webcam) << what;
        EXPECT_EQ(fs::exists(site / "upcatch.html"), c.upload) << what;
        EXPECT_EQ(fs::exists(site / "Scripts/upcatch.exe"), c.upload) << what;
    }
}

TEST_F(DefaultFiles, RemoteAndUploadPagesHaveTheirParts)
{
    // With the fixture's settings both the camera page and the upload page are written.
    EmitDefaultFiles(input);
    std::string remote = ReadText(root / "remote.html");
    EXPECT_NE(remote.find("<body onload=\"breakout_of_frame()\">\r\n<center>\r\n<script>\r\nif (Count()==1)"),
              std::string::npos)
        << remote;
    // The camera picture comes from Webcam/0.jpg and carries the owner's name as its alt text.
    EXPECT_NE(remote.find("</script>\r\n<img border=\"0\" src=\"Webcam/0.jpg\" alt=\"USER_NAME\" name=\"myCam\""),
              std::string::npos);
    EXPECT_TRUE(remote.ends_with(kCameraClosing));

    std::string upload = ReadText(root / "upcatch.html");
    EXPECT_EQ(Count(upload, "Count()"), 0u);
    for (const char* part : {"ENCTYPE=\"multipart/form-data\" method=\"POST\" action=\"/scripts/upcatch.exe?\"",
                             "<input type=\"file\" class=\"Wf\" name=\"attfile\" id=\"attFbutton\" multiple>",
                             "<input type=\"submit\" name=\"Attach.x\" value=\"Post File\" class=\"sbttn\">",
                             "<div id=\"uploads\" hidden>", "mailto:USER_EMAIL"})
        EXPECT_NE(upload.find(part), std::string::npos) << part;
    // The upload script stands in the page as the program carries it: no placeholder touched it.
    std::span<const unsigned char> bytes = FindResource(resource_type::kJava, resource_id::kUploadScript);
    // Copies the resource bytes into a string so they can be searched for inside the page.
    const std::string script(bytes.begin(), bytes.end());
    ASSERT_NE(script.find("XMLHttpRequest"), std::string::npos);
    EXPECT_EQ(Count(upload, "<script>\r\n" + script + "</script>\r\n"), 1u);
    // The style block after the form's table comes before the script.
    EXPECT_LT(upload.find("</table>\r\n<style>"), upload.find("<script>\r\n" + script));
    EXPECT_TRUE(upload.ends_with(kPlainClosing));
}

// Pages an earlier version wrote and recorded are the program's own: a new
// version's page replaces them without a question.
TEST_F(DefaultFiles, PagesAnEarlierVersionRecordedAreReplacedUnasked)
{
    fs::create_directories(root);
    const std::string earlier = ReadText(KX_EARLIER_SITE "/upcatch.html");
    // The earlier page lacks the multiple attribute, so finding it after the run proves the page
    // was rewritten.
    ASSERT_NE(earlier.find("id=\"attFbutton\">"), std::string::npos);
    // Writing through SiteWrittenFiles records the page as the program's own, unlike a plain
    // WriteText.
    SiteWrittenFiles().Write(root / "upcatch.html", earlier, 0644);
    std::vector<std::string> asked;
    // Every question is logged and answered No, so a replacement can only come from the record.
    input.askToReplace = [&](std::string_view name) {
        asked.emplace_back(name);
        return false;
    };
    EmitDefaultFiles(input);
    EXPECT_EQ(asked, std::vector<std::string>{});
    EXPECT_NE(ReadText(root / "upcatch.html").find("id=\"attFbutton\" multiple>"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "upcatch.html.bak"));
}

TEST_F(DefaultFiles, AdditionalSharesFollowTheMainShareLinkedEncoded)
{
    // Names keep their trailing slash; the third holds characters that must be encoded in the link
    // and escaped in the text.
    input.shareNames = {"Photos/", "My Files/", "R&D <x>/"};
    EmitDefaultFiles(input);
    for (const fs::path& page : {root / "index.html", root / "upcatch.html"}) {
        std::string text = ReadText(page);
        size_t main = text.find(kMainShareRow);
        size_t header = text.find("<b>My Additional Shares are</b>");
        size_t photos = text.find("<tr><td align=\"center\">\r\n<b><a href=\"Photos/\">Photos</a></b></td></tr>\r\n");
        size_t files = text.find(
            "<tr><td align=\"center\">\r\n<b><a href=\"My%20Files/\">My Files</a></b></td></tr>\r\n");
        // Worked through: "R&D <x>/" becomes the href R%26D%20%3Cx%3E/ and the label R&amp;D
        // &lt;x&gt;, with the slash dropped from the label.
        size_t odd = text.find("<b><a href=\"R%26D%20%3Cx%3E/\">R&amp;D &lt;x&gt;</a></b>");
        ASSERT_NE(main, std::string::npos) << page;
        EXPECT_LT(main, header) << page;
        EXPECT_LT(header, photos) << page;
        EXPECT_LT(photos, files) << page;
        EXPECT_LT(files, odd) << page;
        EXPECT_NE(odd, std::string::npos) << page;
        // After the last share row the list closes its table before the page's next row.
        EXPECT_NE(text.find("</b></td></tr>\r\n</font></table><tr><td align=\"center\">"), std::string::npos) << page;
    }
}

TEST_F(DefaultFiles, OwnerTextIsEscapedAndNotReplacedAgain)
{
    // The name holds HTML special characters and the words COOKIE and USER_EMAIL; the expected
    // title shows them escaped but otherwise as typed, so text already placed in the page is not
    // searched again for replacements.
    input.userName = "Tom & \"Jerry\" <COOKIE> USER_EMAIL";
    input.userEmail = "tom&jerry@example.org";
    EmitDefaultFiles(input);
    std::string index = ReadText(root / "index.html");
    EXPECT_NE(index.find("<title>Welcome to Tom &amp; &quot;Jerry&quot; &lt;COOKIE&gt; USER_EMAIL's Web</title>"),
              std::string::npos)
        << index;
    EXPECT_NE(index.find("alt=\"Tom &amp; &quot;Jerry&quot; &lt;COOKIE&gt; USER_EMAIL\""), std::string::npos);
    EXPECT_NE(index.find("mailto:tom&amp;jerry@example.org"), std::string::npos);
    EXPECT_EQ(Count(index, kGreeting), 1u);
}

TEST_F(DefaultFiles, NoMailLinkWithoutAnAddress)
{
    input.userEmail = "";
    // An empty address drops the mail link and its icon from both pages, but not the main share
    // row.
    EmitDefaultFiles(input);
    for (const char* page : {"index.html", "upcatch.html"}) {
        std::string text = ReadText(root / page);
        EXPECT_EQ(text.find("mailto:"), std::string::npos) << page;
        EXPECT_EQ(text.find("Images/email.gif"), std::string::npos) << page;
        EXPECT_NE(text.find(kMainShareRow), std::string::npos) << page;
    }
}

// A page is someone else's when it is not as the program wrote it last:
// kept unasked, or replaced on a Yes with the old one beside it as .bak.
TEST_F(DefaultFiles, PagesSomeoneElseWroteAreReplacedOnlyOnAYes)
{
    const std::string ownPage = "<h1>MY OWN</h1>";
    struct Case {
        int line;
        bool ownPageFirst;   // the owner's page was there before the program wrote one
        const char* answer;  // nullptr: nobody is asked
        bool replaced;
    } cases[] = {
        {__LINE__, true, nullptr, false}, {__LINE__, true, "no", false}, {__LINE__, true, "yes", true},
        {__LINE__, false, "no", false},  // written by the program, then edited by hand
        {__LINE__, false, "yes", true},
    };
    for (const Case& c : cases) {
        TempProfile scope;
        fs::path site = fs::path(scope.home) / "www";
        fs::create_directories(site / "Scripts");
        input.root = site;
        input.scriptsFolder = site / "Scripts";
        // Without ownPageFirst the program writes its pages first, so the hand-written page below
        // overwrites one it had recorded.
        if (!c.ownPageFirst)
            EmitDefaultFiles(input);
        WriteText(site / "index.html", ownPage);
        std::vector<std::string> asked;
        // Cleared each pass because the previous pass's lambda captured that pass's locals by
        // reference.
        input.askToReplace = nullptr;
        if (c.answer)
            input.askToReplace = [&](std::string_view name) {
                asked.emplace_back(name);
                return std::string_view(c.answer) == "yes";
            };

        EmitDefaultFiles(input);
        // With a callback only index.html is asked about; upcatch.html, still as the program wrote
        // it, is not.
        EXPECT_EQ(asked, c.answer ? std::vector<std::string>{"index.html"} : std::vector<std::string>{}) << c.line;
        std::string index = ReadText(site / "index.html");
        EXPECT_EQ(index == ownPage, !c.replaced) << c.line;
        EXPECT_EQ(fs::exists(site / "index.html.bak"), c.replaced) << c.line;
        if (c.replaced) {
            EXPECT_EQ(ReadText(site / "index.html.bak"), ownPage) << c.line;
        }
        // upcatch.html is written in every case, whatever is decided about index.html.
        EXPECT_NE(ReadText(site / "upcatch.html"), "") << c.line;

        // What the program wrote is its own: a new owner's name rewrites it without a question.
        asked.clear();
        input.userName = "Ann";
        EmitDefaultFiles(input);
        // Worked through: a row that kept the page after a No is asked once more, while a replaced
        // index.html is now the program's own and is rewritten unasked.
        EXPECT_EQ(asked.size(), !c.replaced && c.answer ? 1u : 0u) << c.line;
        EXPECT_NE(ReadText(site / "upcatch.html").find("Welcome to Ann's Web"), std::string::npos) << c.line;
        // Restored because input belongs to the fixture and carries over into the next case.
        input.userName = "USER_NAME";
    }
}

TEST_F(DefaultFiles, PagesOfAConditionThatIsOffAreLeftAlone)
{
    WriteText(root / "remote.html", "my remote page");
    WriteText(root / "upcatch.html", "my upload page");
    // Both conditions are off and no askToReplace is set, so neither page is asked about or
    // touched.
    input.emitUpcatchScript = false;
    SetWebcam(false);
    EmitDefaultFiles(input);
    EXPECT_EQ(ReadText(root / "remote.html"), "my remote page");
    EXPECT_EQ(ReadText(root / "upcatch.html"), "my upload page");
}

TEST_F(DefaultFiles, ReceiverIsPlacedOnlyWhenMissing)
{
    EXPECT_TRUE(EmitDefaultFiles(input));
    // Masking with perms::all drops the type and special bits, leaving 0755: read, write and run
    // for the owner, read and run for others.
    EXPECT_EQ(fs::status(root / "Scripts/upcatch.exe").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_FALSE(EmitDefaultFiles(input));
}

TEST_F(DefaultFiles, ReceiverOfAnEarlierVersionIsReplacedOnlyWhenTheProgramWroteIt)
{
    std::span<const unsigned char> bytes = FindResource(resource_type::kExe, resource_id::kUploadReceiver);
    const std::string current(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const fs::path receiver = root / "Scripts/upcatch.exe";
    struct Case {
        int line;
        bool recorded;       // the program wrote the earlier receiver
        const char* answer;  // nullptr: nobody is asked
        bool replaced;
    } cases[] = {
        {__LINE__, true, nullptr, true},
        {__LINE__, false, nullptr, false},
        {__LINE__, false, "no", false},
        {__LINE__, false, "yes", true},
    };
    for (const Case& c : cases) {
        // root is shared by all cases, so the receiver and backup left by the previous case are
        // removed first.
        fs::remove(receiver);
        fs::remove(root / "Scripts/upcatch.exe.bak");
        WrittenFiles written = SiteWrittenFiles();
        // Writing through the record marks the receiver as the program's; WriteText leaves it
        // unrecorded.
        if (c.recorded)
            written.Write(receiver, "earlier receiver", 0755);
        else
            WriteText(receiver, "earlier receiver");
        std::vector<std::string> asked;
        // Reset each pass since the previous lambda captured that pass's locals by reference.
        input.askToReplace = nullptr;
        if (c.answer)
            input.askToReplace = [&](std::string_view name) {
                asked.emplace_back(name);
                return std::string_view(c.answer) == "yes";
            };

        EXPECT_FALSE(EmitDefaultFiles(input)) << c.line;  // its run setting stays the owner's
        EXPECT_EQ(ReadText(receiver) == current, c.replaced) << c.line;
        EXPECT_EQ(asked, c.answer ? std::vector<std::string>{"Scripts/upcatch.exe"} : std::vector<std::string>{})
            << c.line;
        // Only an unrecorded receiver replaced on a Yes keeps a .bak; a recorded one is replaced
        // outright.
        EXPECT_EQ(fs::exists(root / "Scripts/upcatch.exe.bak"), c.replaced && !c.recorded) << c.line;
        if (c.replaced) {
            EXPECT_EQ(fs::status(receiver).permissions() & fs::perms::all, fs::perms(0755)) << c.line;
        }
    }
}
