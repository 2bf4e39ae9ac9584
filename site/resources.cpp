#include "site/resources.h"

#include "site/embedded_resources.h"

std::span<const unsigned char> FindResource(std::string_view type, int id)
{
    for (const EmbeddedResource& resource : EmbeddedResources())
        if (resource.id == id && resource.type == type)
            return {resource.begin, resource.end};
    return {};
}
