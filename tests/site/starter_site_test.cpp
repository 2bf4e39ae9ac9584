/*
 * Tests the starter site laid out under a profile's "My WebPages" folder. CreateSiteTree makes the
 * folders and copies embedded pictures, the Emit and Write functions produce scripts,
 * ResetWebcamImages refills the Webcam folder, and OwnersStarterFiles lists files whose content
 * the program did not write. Each test gets a fresh TempProfile, so KX_HOME, its registry and its
 * record of written files start empty. Settings a call reads are put into ServerRegistry before
 * that call. Many tests run a call twice, or edit files between calls, to check that the program
 * rewrites only what is still as it wrote it.
 */
#include "site/starter_site.h"

#include "settings/server_settings.h"
#include "site/resources.h"
#include "tests/temp_profile.h"
#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Copies an embedded resource into a string so it compares directly with ReadText results; an
// unknown type or number gives an empty string.
std::string Resource(std::string_view type, int id)
{
    std::span<const unsigned char> bytes = FindResource(type, id);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Every file below the root with its content.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    // Keys are paths relative to root and the map is ordered, so two snapshots are equal only when
    // they hold the same names with the same content; folders get a marker because they have no
    // content to read.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] = entry.is_directory() ? "<folder>" : ReadText(entry.path());
    return files;
}

// Each test gets its own profile, and root lies under its home but is not created here; tests
// create it themselves or through CreateSiteTree.
class StarterSite : public ::testing::Test {
protected:
    TempProfile profile;
    fs::path root = fs::path(profile.home) / "My WebPages";
};

}  // namespace

TEST_F(StarterSite, TreeHoldsTheStandardFoldersPicturesCatAndIcon)
{
    // nullopt means the whole tree was made; on failure the result is the path that could not be
    // made.
    ASSERT_EQ(CreateSiteTree(root), std::nullopt);
    for (const char* folder : {"Share", "Incoming", "Scripts", "Webcam", "Images", "Images/Neko"})
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_EQ(ReadText(root / "Images/Email.gif"), Resource("ZUL_GIF", 224));
    EXPECT_EQ(ReadText(root / "Images/NoWebcam.jpg"), Resource("ZUL_GIF", 156));
    EXPECT_EQ(ReadText(root / "favicon.ico"), Resource("ZUL_GIF", 155));
    // Each frame in kCatFrames is written under its own file name with the resource of its id.
    for (const CatFrame& frame : kCatFrames)
        EXPECT_EQ(ReadText(root / "Images/Neko" / frame.fileName), Resource("ZUL_GIF", frame.id)) << frame.fileName;
    // Only permission bits are compared: the icon must be 0644, readable by everyone and writable
    // only by the owner.
    EXPECT_EQ(fs::status(root / "favicon.ico").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(StarterSite, SecondRunChangesNothingAndKeepsWhatTheOwnerChanged)
{
    ASSERT_EQ(CreateSiteTree(root), std::nullopt);
    // The tree after the first run is the baseline, and the second run must leave it exactly as it
    // was.
    auto written = Snapshot(root);
    ASSERT_EQ(CreateSiteTree(root), std::nullopt);
    EXPECT_EQ(Snapshot(root), written);

    // Overwriting files the tree wrote, the cat script included, makes them the owner's; the third
    // run must leave all three as edited.
    WriteText(root / "favicon.ico", "mine");
    WriteText(root / "Images/Email.gif", "mine too");
    WriteText(root / "Neko.js", "hand-edited");
    auto edited = Snapshot(root);
    ASSERT_EQ(CreateSiteTree(root), std::nullopt);
    EXPECT_EQ(Snapshot(root), edited);
}

TEST_F(StarterSite, OwnersFilesAreThoseTheProgramDidNotWrite)
{
    // Files are placed by hand without CreateSiteTree, so nothing records the program as having
    // written them.
    fs::create_directories(root / "Images");
    WriteText(root / "index.html", "<h1>MY OWN</h1>");
    WriteText(root / "Neko.js", "// my cat");
    WriteText(root / "favicon.ico", "my icon");
    WriteText(root / "Images/Email.gif", Resource("ZUL_GIF", 224));  // the same bytes: nothing of the owner's
    // A file counts as the owner's when its content differs from what the program would write; the
    // list must come in exactly this order.
    EXPECT_EQ(OwnersStarterFiles(root), (std::vector<std::string>{"index.html", "Neko.js", "favicon.ico"}));

    // What the program wrote itself, before a first run that did not finish, is not the owner's.
    fs::path fresh = fs::path(profile.home) / "fresh";
    // The tree, the camera script and the cookie script all come from the program, so none is
    // listed even though no full first run finished.
    ASSERT_EQ(CreateSiteTree(fresh), std::nullopt);
    EmitCameraScript(fresh);
    WriteCookieScript(fresh);
    EXPECT_EQ(OwnersStarterFiles(fresh), std::vector<std::string>{});
}

TEST_F(StarterSite, FolderThatCannotBeMadeIsNamedAndStopsTheTree)
{
    // A root whose parent is missing.
    fs::path orphan = root / "missing/site";
    // The missing parent is not created, so the root itself fails and is returned as a string, and
    // nothing is left on disk.
    EXPECT_EQ(CreateSiteTree(orphan), orphan.string());
    EXPECT_FALSE(fs::exists(orphan));

    // A root whose Webcam is a file: the folders after it are not made.
    fs::create_directories(root);
    // A plain file where Webcam belongs makes that folder fail; Scripts, made earlier, remains,
    // while Images and the cat script, which come later, are never reached.
    WriteText(root / "Webcam", "a file");
    EXPECT_EQ(CreateSiteTree(root), (root / "Webcam").string());
    EXPECT_TRUE(fs::is_directory(root / "Scripts"));
    EXPECT_FALSE(fs::exists(root / "Images"));
    EXPECT_FALSE(fs::exists(root / "Neko.js"));
}

TEST_F(StarterSite, ScriptsNameTheirPicturesFromTheRootAndCarryTheInterval)
{
    fs::create_directories(root);
    // CameraFrequency is read when the camera script is emitted, so it has to be stored first.
    ServerRegistry().PutEntry("CameraFrequency", 30u);
    EmitCatScript(root);
    EmitCameraScript(root);

    std::string neko = ReadText(root / "Neko.js");
    // The cat script names its picture folder once, as a path from the site root.
    EXPECT_EQ(Count(neko, "\"/Images/Neko/\""), 1u);
    // Each frame must appear quoted, without its last four characters: a frame file "x.gif"
    // appears as "x".
    for (const CatFrame& frame : kCatFrames)
        EXPECT_NE(neko.find('"' + std::string(frame.fileName.substr(0, frame.fileName.size() - 4)) + '"'),
                  std::string::npos)
            << frame.fileName;

    std::string camera = ReadText(root / "Camget.js");
    // The embedded camera template holds UPDATE_INTERVAL twice; emitting replaces both with
    // Math.max(1, 30) built from CameraFrequency 30, so none remain.
    EXPECT_EQ(Count(Resource("ZUL_JAVA", 146), "UPDATE_INTERVAL"), 2u);
    EXPECT_EQ(Count(camera, "UPDATE_INTERVAL"), 0u);
    EXPECT_EQ(Count(camera, "Math.max(1, 30)"), 2u);
    EXPECT_EQ(Count(camera, "\"/Webcam/\""), 1u);
    // Names the page's own scripts and elements rely on must survive the substitution.
    for (const char* function :
         {"function openremoteWindow()", "function shakeScreen(", "\"myCam\"", "\"myForm\"", "\"numberShown\""})
        EXPECT_NE(camera.find(function), std::string::npos) << function;
    // Neither script may contain "://", so both refer only to paths on the site that serves them.
    for (const std::string& script : {neko, camera})
        EXPECT_EQ(script.find("://"), std::string::npos) << "no address of any scheme";
}

TEST_F(StarterSite, ScriptsAreWrittenAgainOnlyWhileAsTheProgramWroteThem)
{
    fs::create_directories(root);
    ServerRegistry().PutEntry("CameraFrequency", 10u);
    // The first emit at 10 is recorded as the program's, so the emit at 30 replaces it.
    EmitCameraScript(root);
    ServerRegistry().PutEntry("CameraFrequency", 30u);
    EmitCameraScript(root);
    EXPECT_EQ(Count(ReadText(root / "Camget.js"), "Math.max(1, 30)"), 2u) << "the program's own script follows";

    // Once the owner overwrites the script, no later emit replaces it, even with a different
    // interval.
    WriteText(root / "Camget.js", "// my camera script");
    ServerRegistry().PutEntry("CameraFrequency", 20u);
    EmitCameraScript(root);
    EXPECT_EQ(ReadText(root / "Camget.js"), "// my camera script");

    // With its record lost, a script that holds what the program would write is the program's again.
    ServerRegistry().PutEntry("CameraFrequency", 30u);
    // The script is made fresh at 30 and then its record file is deleted; the next emit at 30
    // finds content equal to what it would write and takes the script back, so the emit at 20
    // rewrites it.
    fs::remove(root / "Camget.js");
    EmitCameraScript(root);
    fs::remove(profile.DataFile("Written Files.txt"));
    EmitCameraScript(root);
    ServerRegistry().PutEntry("CameraFrequency", 20u);
    EmitCameraScript(root);
    EXPECT_EQ(Count(ReadText(root / "Camget.js"), "Math.max(1, 20)"), 2u);
}

TEST_F(StarterSite, ScriptsAsAnEarlierVersionWroteThemAreWrittenAgainAndRecorded)
{
    // Earlier versions named the site's address in the scripts and kept no record of them.
    const std::string earlierNeko = ReadText(KX_EARLIER_SITE "/Neko.js");
    const std::string earlierCamget = ReadText(KX_EARLIER_SITE "/Camget.js");
    fs::create_directories(root);
    WriteText(root / "Neko.js", earlierNeko);
    WriteText(root / "Camget.js", earlierCamget);
    // With no record kept, these known contents still count as the program's, not as the owner's.
    EXPECT_EQ(OwnersStarterFiles(root), std::vector<std::string>{});

    ServerRegistry().PutEntry("CameraFrequency", 30u);
    EmitCatScript(root);
    EmitCameraScript(root);
    // The cat script becomes exactly the embedded resource; the camera script gets the
    // root-relative Webcam path and the interval.
    EXPECT_EQ(ReadText(root / "Neko.js"), Resource("ZUL_JAVA", 217));
    const std::string camera = ReadText(root / "Camget.js");
    EXPECT_EQ(Count(camera, "\"/Webcam/\""), 1u);
    EXPECT_EQ(Count(camera, "Math.max(1, 30)"), 2u);
    ServerRegistry().PutEntry("CameraFrequency", 20u);
    EmitCameraScript(root);
    EXPECT_EQ(Count(ReadText(root / "Camget.js"), "Math.max(1, 20)"), 2u) << "recorded as the program's";

    // Changed by the owner since, they are the owner's.
    fs::path edited = fs::path(profile.home) / "edited";
    fs::create_directories(edited);
    std::string neko = earlierNeko;
    // Changing one value, 12 characters from "tickMs = 150" to "tickMs = 300", is enough to make
    // the file the owner's.
    neko.replace(neko.find("tickMs = 150"), 12, "tickMs = 300");
    WriteText(edited / "Neko.js", neko);
    WriteText(edited / "Camget.js", earlierCamget + "// my note\n");
    // Both changed scripts are listed as the owner's, in this order, and emitting leaves them byte
    // for byte as edited.
    EXPECT_EQ(OwnersStarterFiles(edited), (std::vector<std::string>{"Neko.js", "Camget.js"}));
    EmitCatScript(edited);
    EmitCameraScript(edited);
    EXPECT_EQ(ReadText(edited / "Neko.js"), neko);
    EXPECT_EQ(ReadText(edited / "Camget.js"), earlierCamget + "// my note\n");
}

TEST_F(StarterSite, CookieScriptIsWrittenOnlyWhenMissing)
{
    fs::create_directories(root);
    // The cookie script carries Count and When; once a cookie.js exists, whatever its content, it
    // is not replaced.
    WriteCookieScript(root);
    std::string cookie = ReadText(root / "cookie.js");
    EXPECT_NE(cookie.find("function Count()"), std::string::npos);
    EXPECT_NE(cookie.find("function When()"), std::string::npos);
    WriteText(root / "cookie.js", "mine");
    WriteCookieScript(root);
    EXPECT_EQ(ReadText(root / "cookie.js"), "mine");
}

TEST_F(StarterSite, WebcamPicturesBecomeThePlaceholderDatedNow)
{
    ASSERT_EQ(CreateSiteTree(root), std::nullopt);
    // The reset reads WorkingFolder and CameraCycles from the registry; with 3 cycles it writes
    // 0.jpg, 1.jpg and 2.jpg.
    ServerRegistry().PutEntry("WorkingFolder", root.string());
    ServerRegistry().PutEntry("CameraCycles", 3u);
    // The reset removes all four of these names but leaves 64.jpg, as the expected name set below
    // shows.
    for (const char* old : {"0.jpg", "5.jpg", "63.jpg", "cap.bmp"})
        WriteText(root / "Webcam" / old, "old frame");
    WriteText(root / "Webcam" / "64.jpg", "beyond the names cleared");

    // Taken before the reset so the written pictures can be checked as dated at or after it.
    time_t before = std::time(nullptr);
    ResetWebcamImages();

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "Webcam"))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"0.jpg", "1.jpg", "2.jpg", "64.jpg"}));
    const std::string placeholder = ReadText(root / "Images/NoWebcam.jpg");
    for (const char* name : {"0.jpg", "1.jpg", "2.jpg"}) {
        // Times before content: reading sets the access time from the
        // kernel's coarse clock, which may lag the time the reset wrote.
        struct stat st;
        ASSERT_EQ(::stat((root / "Webcam" / name).c_str(), &st), 0);
        EXPECT_GE(st.st_mtime, before) << name;
        // The reset gives access and modification the same time, so their seconds agree.
        EXPECT_EQ(st.st_mtim.tv_sec, st.st_atim.tv_sec) << name;
        EXPECT_EQ(ReadText(root / "Webcam" / name), placeholder) << name;
    }
    // The reset also leaves a camera script at the site root.
    EXPECT_TRUE(fs::exists(root / "Camget.js"));
}

TEST_F(StarterSite, WebcamResetWithoutWorkingFolderDoesNothing)
{
    ASSERT_EQ(CreateSiteTree(root), std::nullopt);
    // With no WorkingFolder stored, the reset touches nothing and stores no CameraCycles either.
    ResetWebcamImages();
    EXPECT_TRUE(fs::is_empty(root / "Webcam"));
    EXPECT_FALSE(ServerRegistry().ExistEntry("CameraCycles"));
}

TEST_F(StarterSite, ResourceFilesNeverReplaceAndProgramsRun)
{
    fs::create_directories(root);
    WriteText(root / "taken.gif", "mine");
    // An existing file is never replaced: the call returns false and the owner's content stays.
    EXPECT_FALSE(WriteResourceFile(root / "taken.gif", 224, "ZUL_GIF"));
    EXPECT_EQ(ReadText(root / "taken.gif"), "mine");
    // An unknown resource also returns false and creates no file.
    EXPECT_FALSE(WriteResourceFile(root / "none.gif", 196, "ZUL_GIF"));  // no such resource
    EXPECT_FALSE(fs::exists(root / "none.gif"));
    // A ZUL_EXE resource is written with mode 0755 so it can be run.
    ASSERT_TRUE(WriteResourceFile(root / "upcatch.exe", 149, "ZUL_EXE"));
    EXPECT_EQ(fs::status(root / "upcatch.exe").permissions() & fs::perms::all, fs::perms(0755));
}
