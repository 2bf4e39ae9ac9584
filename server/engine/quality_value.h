// The quality a client gives one element of a preference list such as
// Accept or Accept-Encoding (RFC 9110, section 12.4.2).
#pragma once

#include <string_view>

// The quality of one element's parameters ("; q=0.5"): 1 when none is
// given, 0 for one that is not a number from 0 to 1.
double QualityOf(std::string_view parameters);
