// A lock file held with flock for as long as this process lives: the
// process that takes it keeps it until it ends, however it ends (the system
// drops the lock with the process, so a crash leaves nothing to clean up).
// The holder writes a short note into the file for whoever finds it taken.
#pragma once

#include "support/unique_fd.h"

#include <string>
#include <string_view>

class ProcessLock {
public:
    enum class Outcome { Taken, HeldElsewhere, Failed };
    struct Attempt {
        Outcome outcome = Outcome::Failed;
        std::string holderNote;  // HeldElsewhere: what the holder wrote
        int error = 0;           // Failed: the system's error
    };

    // Tries once, without waiting; the file is made (mode 0600) when missing.
    Attempt Take(const std::string& path);
    bool held() const { return fd_.valid(); }
    // Replaces the note; false when it could not be written or nothing is held.
    bool WriteNote(std::string_view note);

private:
    UniqueFd fd_;
};
