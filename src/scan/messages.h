// What the lister tells on standard error of a file it could not read.
#pragma once

#include <string>

#include "core/error.h"

namespace zider::scan {

// "zider5-scan: PATH: REASON", the path as text and the reason without control
// characters.
void ReportUnread(const std::string& path, const std::string& reason);
// The error's path and its reason, in the lister's words where the error has none.
void ReportUnread(const Error& error);

}  // namespace zider::scan
