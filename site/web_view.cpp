#include "site/web_view.h"

#include "server/core/server_settings.h"

namespace {
constexpr uint32_t kMaxPostSizeCapMb = 2048;
}

WebView::WebView()
{
    KX_REGISTRY& store = ServerRegistry();
    maxPostSizeMb_ = LoadDword(store, "MaxPostSize", 4);
    if (maxPostSizeMb_ > kMaxPostSizeCapMb)
        maxPostSizeMb_ = kMaxPostSizeCapMb;
    everythingIsPasswordProtected_ = LoadDword(store, "EverythingIsPasswordProtected", 0) != 0;
}
