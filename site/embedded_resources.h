// The table of files built into the program. The build writes its
// definition (cmake/EmbedResources.cmake); code looks files up through
// site/resources.h.
#pragma once

#include <span>
#include <string_view>

struct EmbeddedResource {
    std::string_view type;
    int id;
    const unsigned char* begin;
    const unsigned char* end;
};

std::span<const EmbeddedResource> EmbeddedResources();
