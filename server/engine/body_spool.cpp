#include "server/engine/body_spool.h"

#include "server/engine/limits.h"
#include "support/files.h"

#include <unistd.h>

#include <cerrno>

bool BodySpool::Append(std::string_view bytes)
{
    if (!file_ && memory_.size() + bytes.size() <= limits::kBodyInMemoryBytes) {
        memory_.append(bytes);
        size_ += bytes.size();
        return true;
    }
    if (!file_) {
        file_ = CreateUnnamedFile(folder_);
        if (!file_ || !Write(memory_))
            return false;
        std::string().swap(memory_);
    }
    if (!Write(bytes))
        return false;
    size_ += bytes.size();
    return true;
}

bool BodySpool::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

UniqueFd BodySpool::TakeFile()
{
    if (file_)
        ::lseek(file_.get(), 0, SEEK_SET);
    return std::move(file_);
}
