// Writes the starter site's pages into the working folder and places or
// removes the upload receiver, from the present configuration.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct DefaultFilesInput {
    std::string root;           // the working folder
    std::string scriptsFolder;  // where the upload receiver goes
    std::string userName;
    std::string userEmail;  // empty: the pages carry no mail link
    bool emitUpcatchScript = true;
    std::vector<std::string> shareNames;  // the additional shares', each ending in "/"
    // Asked, with the page's file name, before a page that is not as the
    // program wrote it last is replaced; a Yes keeps the old one as
    // "name.bak". Without it such a page stays as it is.
    std::function<bool(std::string_view fileName)> askToReplace;
};

// True when the upload receiver was written now (it was missing). With the
// upload page off the receiver is deleted instead. Pages that cannot be
// written are skipped; a page whose condition is off is left as it is.
bool EmitDefaultFiles(const DefaultFilesInput& input);

// The webcam block is shown unless "CaptureDevice" holds 0xFFFFFFFF (no
// camera); an absent value counts as a camera.
bool WebcamOffered();
