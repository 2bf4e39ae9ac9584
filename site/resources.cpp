/*
 * Maps a resource type name and number to bytes linked into the program, by a linear scan of a
 * fixed table. The table holds one entry, so any other type or number yields an empty span.
 */
#include "site/resources.h"

// Linked in by kx_embed_file (site/CMakeLists.txt).
extern "C" const unsigned char kx_upcatch_begin[];
extern "C" const unsigned char kx_upcatch_end[];

namespace {

struct Resource {
    std::string_view type;
    int id;
    const unsigned char* begin;
    const unsigned char* end;
};

const Resource kResources[] = {
    {kUploadReceiverType, kUploadReceiverId, kx_upcatch_begin, kx_upcatch_end},
};

}  // namespace

std::span<const unsigned char> FindResource(std::string_view type, int id)
{
    for (const Resource& resource : kResources)
        if (resource.id == id && resource.type == type)
            return {resource.begin, resource.end};
    return {};
}
