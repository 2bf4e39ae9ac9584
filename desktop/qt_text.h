// The program's texts are UTF-8 byte strings; Qt's are QStrings.
#pragma once

#include <QString>

#include <string_view>

inline QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
