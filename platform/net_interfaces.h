// The addresses this machine answers on: those of its network interfaces.
// Thread-safe: no state.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The IPv4 and IPv6 addresses of the machine's network interfaces
// (getifaddrs), as numeric text: IPv4 dotted, IPv6 in its usual form
// without a zone. Empty when they cannot be listed.
std::vector<std::string> interface_addresses();

}  // namespace platform
