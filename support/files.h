// File and folder helpers on "/"-separated paths.
#pragma once

#include <string>
#include <string_view>

bool FileExists(const std::string& path);   // anything at the path
bool IsDirectory(const std::string& path);
// Creates the last level only, when the path is not already a folder.
bool MakeDirectory(const std::string& path);
// Text after the last "/".
std::string_view ExtractFileName(std::string_view path);
// Text up to and including the last "/"; empty when there is none.
std::string_view ExtractDirectory(std::string_view path);
// Text after the last "." of the file name, without the dot.
std::string_view ExtractFileExt(std::string_view path);
// "a/" + "b" and "a" + "b" both give "a/b".
std::string JoinPath(std::string_view folder, std::string_view name);
