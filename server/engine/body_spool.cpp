/*
 * Append keeps the body in memory until it would pass kBodyInMemoryBytes, then moves what it holds
 * into an unnamed file and writes there from then on; TakeFile rewinds that file for the program.
 */
#include "server/engine/body_spool.h"

#include "server/engine/limits.h"
#include "support/file_store.h"
#include "support/files.h"

#include <unistd.h>

bool BodySpool::Append(std::string_view bytes)
{
    if (!file_ && memory_.size() + bytes.size() <= limits::kBodyInMemoryBytes) {
        memory_.append(bytes);
        size_ += bytes.size();
        return true;
    }
    if (!file_) {
        file_ = CreateUnnamedFile(folder_);
        if (!file_ || !WriteAll(file_.get(), memory_))
            return false;
        // Swapping with an empty string frees the memory's capacity, which clear would keep.
        std::string().swap(memory_);
    }
    if (!WriteAll(file_.get(), bytes))
        return false;
    size_ += bytes.size();
    return true;
}

UniqueFd BodySpool::TakeFile()
{
    if (file_)
        ::lseek(file_.get(), 0, SEEK_SET);
    return std::move(file_);
}
