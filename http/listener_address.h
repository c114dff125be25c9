// Whether a connection to an address reaches the proxy's own listener, so
// that a request cannot loop through the proxy. A listener bound to one
// address answers on that address alone; one bound to the unspecified
// address (0.0.0.0 or ::) answers on every address of the machine: the
// loopback ones and those of its interfaces. An IPv4-mapped IPv6 address
// (::ffff:a.b.c.d, however it is written) reaches the IPv4 address it
// carries, and connecting to the unspecified address reaches this machine.
//
// Free functions, no state.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <vector>

namespace http {

// The machine's interface addresses as numeric text (platform::
// interface_addresses, or a test's list).
typedef std::vector<std::string> (*address_lister)();

// `address` with an IPv4-mapped IPv6 address turned into the IPv4 address
// it carries; any other address unchanged.
boost::asio::ip::address plain_address(const boost::asio::ip::address& address);

// True when connecting to `target` reaches a listener bound to `own` (port
// 0: no listener). `interfaces` is asked only for a listener on the
// unspecified address whose port `target` names.
bool reaches_listener(const boost::asio::ip::tcp::endpoint& target, const boost::asio::ip::tcp::endpoint& own,
                      address_lister interfaces);
bool reaches_listener(const boost::asio::ip::tcp::endpoint& target, const boost::asio::ip::tcp::endpoint& own);

}  // namespace http
