// A folder in one download ("?download=zip") over real sockets: the archive
// read back by Python's zipfile and by unzip holds exactly what a visitor
// could fetch one file at a time, and a client that leaves mid-archive
// leaves nothing open behind it.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

namespace fs = std::filesystem;

constexpr const char* kGuestCredentials = "Authorization: Basic Z3Vlc3Q6c2VjcmV0\r\n";  // guest:secret

std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    return bytes;
}

// What Python's zipfile reads in an archive: whether every CRC-32 matched,
// each entry's name, and whether each file's bytes are those of the file
// of that name below `folder`.
struct Manifest {
    bool readable = false;
    bool crcsMatch = false;
    std::set<std::string> names;
    std::vector<std::string> differing;
};

Manifest ReadManifest(const std::string& body, const std::string& folder)
{
    const std::string archive = folder + "/../archive.zip";
    std::ofstream(archive, std::ios::binary) << body;
    ProgramRun run = RunProgram({"/usr/bin/python3", KX_ZIP_MANIFEST, archive, folder}, EnvironmentWithout({}));
    fs::remove(archive);
    Manifest manifest;
    manifest.readable = run.exitStatus == 0;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    manifest.crcsMatch = line == "testzip ok";
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> field;
        for (std::string one; fields >> one;)
            field.push_back(one);
        if (field.size() < 10)
            continue;
        const std::string name = FromHex(field[0]);
        manifest.names.insert(name);
        if (field[9] != "same" && field[9] != "-")
            manifest.differing.push_back(name);
    }
    return manifest;
}

// A folder outside the profile, removed afterwards.
struct OutsideFolder {
    OutsideFolder()
    {
        char pattern[] = "/tmp/kx_e2e_zip_XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~OutsideFolder() { fs::remove_all(path); }
    std::string path;
};

class FolderArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile.SetSubDword("StandardFolders", "Share", 0);
        profile.WriteFile("data/WebServer/Passwords.txt", "[guest]\r\npw=secret\r\ntimes=1,1,999999999999999999\r\n");
        for (const char* name : {"a b.txt", "caf\xC3\xA9.txt", "say \"hi\" 100%.txt", "bad\xFFname", "new\nline",
                                 "back\\slash.txt", "sub/b.txt"})
            profile.WriteFile(std::string("www/Share/") + name, std::string("content of ") + name);
        // What a visitor cannot fetch: names beginning with ".", pages that
        // run, a pipe.
        for (const char* name : {".env", ".git/config", "sub/.hidden", "page.php", "sub/OTHER.PHP"})
            profile.WriteFile(std::string("www/Share/") + name, "not for visitors");
        EXPECT_EQ(::mkfifo(Www("Share/fifo").c_str(), 0644), 0);
        fs::create_directories(Www("Share/empty"));
        profile.WriteFile("www/Incoming/private.txt", "for guests");
        std::ofstream(outside.path + "/x.txt") << "outside";
        fs::create_directories(outside.path + "/locked");
        std::ofstream(outside.path + "/locked/l.txt") << "locked";
        // Links are judged by where they lead, as for single files.
        fs::create_directory_symlink("/etc", Www("Share/syslink"));
        fs::create_symlink(profile.home() + "/data/WebServer/Passwords.txt", Www("Share/pw.txt"));
        fs::create_directory_symlink("../Incoming", Www("Share/inlink"));
        fs::create_directory_symlink(outside.path, Www("Share/outside"));
        fs::create_directory_symlink(outside.path + "/locked", Www("Share/locked"));
        fs::create_directory_symlink("..", Www("Share/sub/up"));  // a loop
        // The folder "locked" is also a protected share of its own.
        profile.WriteFile("data/WebServer/Folders.txt", "closed/;true;" + outside.path + "/locked/\r\n");
    }

    std::string Www(const std::string& relative) const { return profile.www() + "/" + relative; }

    Profile profile;
    OutsideFolder outside;
};

TEST_F(FolderArchive, HoldsExactlyWhatTheVisitorCouldFetch)
{
    const std::set<std::string> open = {
        "Share/",       "Share/a b.txt",   "Share/back\\slash.txt", "Share/bad\xFFname",   "Share/caf\xC3\xA9.txt",
        "Share/empty/", "Share/new\nline", "Share/outside/",        "Share/outside/x.txt", "Share/say \"hi\" 100%.txt",
        "Share/sub/",   "Share/sub/b.txt",
    };
    std::set<std::string> withCredentials = open;
    withCredentials.insert({"Share/inlink/", "Share/inlink/private.txt", "Share/locked/", "Share/locked/l.txt",
                            "Share/outside/locked/", "Share/outside/locked/l.txt"});
    struct Case {
        int line;
        std::string path;
        std::string credentials;
        std::string comparedWith;  // the folder the names are relative to
        std::set<std::string> names;
    } cases[] = {
        // A protected folder inside is left out unless this request's
        // credentials open it: an archive cannot ask for them halfway.
        {__LINE__, "/share/?download=zip", "", profile.www(), open},
        {__LINE__, "/Share/?download=zip", kGuestCredentials, profile.www(), withCredentials},
        {__LINE__, "/share/empty/?download=zip", "", Www("Share"), {"empty/"}},
        {__LINE__, "/closed/?download=zip", kGuestCredentials, outside.path, {"locked/", "locked/l.txt"}},
        {__LINE__, "/share/empty?C=M;download=zip", "", Www("Share"), {"empty/"}},
    };
    Server server(profile);
    ExchangeOptions patient;
    patient.timeout = std::chrono::seconds(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Response response = Exchange(server.port(), Get(c.path, c.credentials), patient);
        ASSERT_EQ(response.status, 200);
        EXPECT_EQ(response.Header("Content-Type"), "application/zip");
        Manifest manifest = ReadManifest(response.body, c.comparedWith);
        EXPECT_TRUE(manifest.readable);
        EXPECT_TRUE(manifest.crcsMatch);
        EXPECT_EQ(manifest.names, c.names);
        EXPECT_TRUE(manifest.differing.empty()) << *manifest.differing.begin();
    }
}

TEST_F(FolderArchive, ProtectedFoldersAskForCredentialsFirst)
{
    Server server(profile);
    for (const char* path : {"/incoming/?download=zip", "/closed/?download=zip", "/share/locked/?download=zip",
                             "/share/inlink/?download=zip", "/share/outside/locked/?download=zip"}) {
        Response challenge = Exchange(server.port(), Get(path));
        EXPECT_EQ(challenge.status, 401) << path;
        EXPECT_TRUE(challenge.HasHeader("WWW-Authenticate")) << path;
    }
    EXPECT_EQ(Exchange(server.port(), Get("/share/syslink/?download=zip")).status, 403);
}

// Named after the folder; framed by chunks on a kept connection, by the
// close otherwise; HEAD gets the same head alone; unzip reads it too.
TEST_F(FolderArchive, IsSavedUnderTheFoldersNameAndReadByUnzip)
{
    fs::create_directories(Www("Share/Fotos d\xC3\xA9t\xC3\xA9"));
    profile.WriteFile("www/Share/Fotos d\xC3\xA9t\xC3\xA9/1.jpg", "jpeg");
    profile.SetDword("EnableFileLogging", 1);
    profile.SetDword("LogFormat", 1);
    Server server(profile);
    const std::string path = "/share/Fotos%20d%C3%A9t%C3%A9/?download=zip";

    Response kept = Exchange(server.port(), Get(path));
    ASSERT_EQ(kept.status, 200);
    EXPECT_EQ(kept.Header("Content-Disposition"),
              "attachment; filename=\"Fotos d__t__.zip\"; filename*=UTF-8''Fotos%20d%C3%A9t%C3%A9.zip");
    EXPECT_EQ(kept.Header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(kept.closedByServer);

    Response closed = Exchange(server.port(), "GET " + path + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(closed.Header("Connection"), "close");
    EXPECT_FALSE(closed.HasHeader("Content-Length"));
    EXPECT_EQ(closed.body, kept.body);

    Response head = Exchange(server.port(), "HEAD " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Disposition"), kept.Header("Content-Disposition"));
    EXPECT_EQ(head.body, "");

    const std::string archive = profile.home() + "/fotos.zip";
    std::ofstream(archive, std::ios::binary) << kept.body;
    ProgramRun unzip = RunProgram({"/usr/bin/unzip", "-t", archive}, EnvironmentWithout({}));
    EXPECT_EQ(unzip.exitStatus, 0) << unzip.out << unzip.err;
    EXPECT_NE(unzip.out.find("Fotos d\xC3\xA9t\xC3\xA9/1.jpg"), std::string::npos) << unzip.out;

    // Logged as any answer, with the bytes sent (those of the head too).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string logged = " HTTP/1.0\" 200 " + std::to_string(closed.raw.size()) + " ";
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(profile.home() + "/log/WebServer"))
            found = found || ReadWholeFile(entry.path()).find(logged) != std::string::npos;
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(found) << logged;
}

TEST_F(FolderArchive, TurnedOffItIsRefusedAndTheListingStays)
{
    profile.SetDword("AllowFolderDownload", 0);
    profile.SetDword("ListingStyle", 1);
    Server server(profile);
    EXPECT_EQ(Exchange(server.port(), Get("/share/?download=zip")).status, 403);
    Response listing = Exchange(server.port(), Get("/share/"));
    EXPECT_EQ(listing.status, 200);
    EXPECT_EQ(listing.body.find("download=zip"), std::string::npos);
}

// The client takes the first bytes of a big archive and leaves: the file
// being read is closed at once, and the server goes on answering.
TEST_F(FolderArchive, AClientThatLeavesStopsTheArchive)
{
    fs::create_directories(Www("Share/big"));
    for (int i = 0; i < 4; ++i) {
        std::ofstream file(Www("Share/big/part" + std::to_string(i)), std::ios::binary);
        file.seekp((int64_t(1) << 30) - 1);
        file.put('\0');  // a GiB each, sparse
    }
    Server server(profile);
    ASSERT_EQ(Exchange(server.port(), "HEAD /share/big/?download=zip HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
    const int idle = DescriptorsOf(server.pid());

    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = Get("/share/big/?download=zip");
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    char first[4096];
    ASSERT_GT(::recv(client, first, sizeof first, 0), 0);
    // The server now holds a file of the archive open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (DescriptorsOf(server.pid()) <= idle + 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(DescriptorsOf(server.pid()), idle + 1);
    linger reset{1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(client);

    // Well before the send timeout could end it.
    while (DescriptorsOf(server.pid()) > idle && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(DescriptorsOf(server.pid()), idle);
    EXPECT_EQ(Exchange(server.port(), Get("/share/sub/b.txt")).body, "content of sub/b.txt");
}

}  // namespace
