// The files the program carries inside itself, each found by its resource
// type and number, as the starter site names them: "ZUL_EXE" 149 is the
// upload receiver, written into the site as scripts/upcatch.exe.
#pragma once

#include <span>
#include <string_view>

inline constexpr std::string_view kUploadReceiverType = "ZUL_EXE";
inline constexpr int kUploadReceiverId = 149;

// The resource's bytes; empty when the program carries no such resource.
std::span<const unsigned char> FindResource(std::string_view type, int id);
