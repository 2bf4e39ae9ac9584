// What the program writes into the site folder: the folder tree and the
// starter site's files on the first run, the upload receiver, the default
// pages, and the scripts renewed at every start. Where a choice is the
// owner's, the operator is asked.
#pragma once

#include <string>
#include <vector>

class OperatorInterface;
class WebView;

// A page the program did not write as it stands: kept without asking, or
// replaced when the operator agrees.
enum class ChangedPages { Keep, AskToReplace };

class SiteFiles {
public:
    SiteFiles(WebView& site, OperatorInterface& ui) : site_(site), ui_(ui) {}

    // The site tree in the working folder, with the operator asked for
    // another folder (and it stored) until one can be made. The owner's
    // starter files found there are kept, and the operator told which.
    // False when the operator cancels.
    bool PrepareTree();
    // The upload receiver in the scripts folder, unless one is there.
    void WriteUploadReceiver();
    // The starter site's pages and the upload receiver from the present
    // configuration.
    void EmitDefaultFiles(ChangedPages changed);
    // The cat, camera and cookie scripts where they are missing or still
    // the program's.
    void RenewScripts();

private:
    bool MakeTree();
    void ReportKeptFiles(const std::vector<std::string>& names);

    WebView& site_;
    OperatorInterface& ui_;
};
