// Text sent gzip-compressed over real sockets: to clients that take it,
// with a tag of its own, never for ranges, small bodies or what is
// compressed already; a precompressed "name.gz" sent as it is; curl
// --compressed reading back the files.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

using namespace e2e;

namespace {

// An Accept-Encoding that offers gzip among other encodings.
constexpr const char* kTakesGzip = "Accept-Encoding: gzip, deflate, br\r\n";

void SetTime(const std::string& path, time_t when)
{
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Adds HTML rows until the page reaches at least `bytes`, then cuts it to exactly `bytes`.
// Page(200 * 1024) is 204800 bytes, the length the uncompressed cases expect.
std::string Page(size_t bytes)
{
    std::string page = "<!DOCTYPE html><html><body><table>\n";
    for (size_t row = 0; page.size() < bytes; ++row)
        page += "<tr><td>row " + std::to_string(row) + "</td><td>" + std::to_string(row * 7919 % 10007) +
                "</td></tr>\n";
    page.resize(bytes);
    return page;
}

class Compression : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile.SetSubDword("StandardFolders", "Share", 0);
        // Every file gets the same time, so only stale.js.gz, set below, differs from its file.
        Add("page.html", Page(200 * 1024), 1600000000);
        Add("small.txt", "a small text", 1600000000);
        Add("photo.jpg", std::string(8192, 'j'), 1600000000);
        // "gzip -k" keeps the file's time on the precompressed copy.
        Add("style.css", Page(4096), 1600000000);
        Add("stale.js", Page(4096), 1600000000);
        for (const char* name : {"style.css", "stale.js"}) {
            // -k keeps the original file next to name.gz, and -n leaves the name and time out of
            // the gzip header.
            ProgramRun zip = RunProgram({"/bin/gzip", "-k", "-n", Www(name)}, EnvironmentWithout({}));
            ASSERT_EQ(zip.exitStatus, 0) << zip.err;
        }
        // 1500000000 is earlier than the 1600000000 its source file has.
        SetTime(Www("stale.js.gz"), 1500000000);  // older than its file: not sent
    }

    std::string Www(const std::string& name) const { return profile.www() + "/Share/" + name; }
    void Add(const std::string& name, std::string_view content, time_t when)
    {
        profile.WriteFile("www/Share/" + name, content);
        SetTime(Www(name), when);
    }
    // The body as curl --compressed reads it.
    std::string CurlCompressed(const Server& server, const std::string& path)
    {
        // curl decodes the gzip body itself. The proxy variables are removed so it connects
        // straight to the loopback server.
        ProgramRun run = RunProgram({"curl", "-s", "--fail", "--compressed", "-o", "-",
                                     "http://127.0.0.1:" + std::to_string(server.port()) + path},
                                    EnvironmentWithout({"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}));
        EXPECT_EQ(run.exitStatus, 0) << path << run.err;
        return run.out;
    }

    Profile profile;
};

TEST_F(Compression, TextGoesOutCompressedToClientsThatTakeIt)
{
    Server server(profile);
    const std::string gzipped = ReadWholeFile(Www("style.css.gz"));
    struct Case {
        // Filled with __LINE__ for SCOPED_TRACE, so a failure names the line of its own case.
        int line;
        std::string request;
        int status;
        std::string encoding;  // Content-Encoding, "" for none
        bool vary;
        std::string length;  // Content-Length, "" for none
        bool gzipTag;
    } cases[] = {
        {__LINE__, Get("/share/page.html", kTakesGzip), 200, "gzip", true, "", true},
        {__LINE__, "HEAD /share/page.html HTTP/1.1\r\nHost: x\r\n" + std::string(kTakesGzip) + "\r\n", 200, "gzip",
         true, "", true},
        {__LINE__, Get("/share/page.html"), 200, "", true, "204800", false},
        {__LINE__, Get("/share/page.html", "Accept-Encoding: gzip;q=0\r\n"), 200, "", true, "204800", false},
        // Ranges are answered from the file as it is.
        {__LINE__, Get("/share/page.html", std::string(kTakesGzip) + "Range: bytes=100-\r\n"), 206, "", true, "204700",
         false},
        {__LINE__, Get("/share/small.txt", kTakesGzip), 200, "", true, "12", false},
        {__LINE__, Get("/share/photo.jpg", kTakesGzip), 200, "", false, "8192", false},
        // The precompressed copy as it is, with its length.
        {__LINE__, Get("/share/style.css", kTakesGzip), 200, "gzip", true, std::to_string(gzipped.size()), true},
        {__LINE__, Get("/share/stale.js", kTakesGzip), 200, "gzip", true, "", true},
    };
    // page.html and stale.js are compressed on the fly, so their length is not known in advance
    // and no Content-Length is sent. Vary appears wherever compression could apply, even when this
    // client got plain text; photo.jpg never gets it. In the range case, bytes=100- of 204800
    // leaves 204700.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Response response = Exchange(server.port(), c.request);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.Header("Content-Encoding"), c.encoding);
        EXPECT_EQ(response.Header("Vary"), c.vary ? "Accept-Encoding" : "");
        EXPECT_EQ(response.Header("Content-Length"), c.length);
        EXPECT_EQ(response.Header("ETag").ends_with("-gzip\""), c.gzipTag) << response.Header("ETag");
        // No answer offers ranges while also carrying Content-Encoding.
        EXPECT_FALSE(response.HasHeader("Content-Encoding") && response.HasHeader("Accept-Ranges"));
    }
    // The precompressed copy is sent byte for byte.
    EXPECT_EQ(Exchange(server.port(), Get("/share/style.css", kTakesGzip)).body, gzipped);
    // Decoded, every form equals its file, including stale.js, which was compressed on the fly.
    for (const char* name : {"page.html", "style.css", "stale.js", "small.txt"})
        EXPECT_EQ(CurlCompressed(server, std::string("/share/") + name), ReadWholeFile(Www(name))) << name;
}

// Each form has its own tag, and either tag makes a conditional request of
// either form a 304.
TEST_F(Compression, ConditionalRequestsWorkWithTheCompressedFormsTag)
{
    Server server(profile);
    // The same file, asked for with and without gzip.
    const std::string gzipTag = Exchange(server.port(), Get("/share/page.html", kTakesGzip)).Header("ETag");
    const std::string plainTag = Exchange(server.port(), Get("/share/page.html")).Header("ETag");
    ASSERT_NE(gzipTag, plainTag);
    // The gzip tag is the plain one with -gzip before its closing quote. Dropping the last six
    // characters (-gzip") and adding back a quote recovers it: "abc-gzip" becomes "abc".
    EXPECT_EQ(gzipTag.substr(0, gzipTag.size() - 6) + "\"", plainTag);
    for (const std::string& tag : {gzipTag, plainTag}) {
        Response unchanged = Exchange(
            server.port(), Get("/share/page.html", std::string(kTakesGzip) + "If-None-Match: " + tag + "\r\n"));
        EXPECT_EQ(unchanged.status, 304) << tag;
        EXPECT_EQ(unchanged.Header("Vary"), "Accept-Encoding");
        EXPECT_EQ(unchanged.body, "");
    }
}

TEST_F(Compression, ListingsAreCompressedToo)
{
    // 100 entries make the JSON listing long enough to be compressed.
    for (int i = 0; i < 100; ++i)
        Add("entry " + std::to_string(i) + ".txt", "x", 1600000000);
    Server server(profile);
    Response plain = Exchange(server.port(), Get("/share/?format=json"));
    Response compressed = Exchange(server.port(), Get("/share/?format=json", kTakesGzip));
    EXPECT_EQ(compressed.Header("Content-Encoding"), "gzip");
    // A listing also varies on Accept, since its format depends on that header.
    EXPECT_EQ(compressed.Header("Vary"), "Accept, Accept-Encoding");
    // The repeated entry names should compress to well under half the plain size.
    EXPECT_LT(compressed.body.size(), plain.body.size() / 2);
    EXPECT_EQ(CurlCompressed(server, "/share/?format=json"), plain.body);
}

TEST_F(Compression, TurnedOffEverythingGoesAsItIs)
{
    // Compression is turned off in the settings before the server starts.
    profile.SetDword("Compress", 0);
    Server server(profile);
    // The listing still varies on Accept, but no longer on Accept-Encoding.
    EXPECT_EQ(Exchange(server.port(), Get("/share/", kTakesGzip)).Header("Vary"), "Accept");
    for (const char* path : {"/share/page.html", "/share/style.css"}) {
        Response response = Exchange(server.port(), Get(path, kTakesGzip));
        EXPECT_FALSE(response.HasHeader("Content-Encoding")) << path;
        EXPECT_FALSE(response.HasHeader("Vary")) << path;
        // substr(7) drops "/share/" from the path. style.css must come back as the file itself,
        // not its .gz copy.
        EXPECT_EQ(response.body, ReadWholeFile(Www(std::string(path).substr(7)))) << path;
    }
}

}  // namespace
