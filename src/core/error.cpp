#include "core/error.h"

#include <system_error>

namespace zider {

std::string SystemReason(int errorNumber) {
    // generic_category: errno values on every system, strerror's words for the locale.
    return std::generic_category().message(errorNumber);
}

}  // namespace zider
