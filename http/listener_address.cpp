/*
 * Decides whether a target endpoint leads back to the proxy's own listener. Ports are compared
 * first, then both addresses are brought to plain form, and the interface list is fetched only
 * when the cheaper tests leave the question open.
 */
#include "http/listener_address.h"

#include "platform/net_interfaces.h"

namespace http {

namespace {

using boost::asio::ip::address;

// The same host address; an IPv6 zone does not make another one.
bool same_host(const address& a, const address& b) {
  if (a.is_v4() && b.is_v4()) return a == b;
  return a.is_v6() && b.is_v6() && a.to_v6().to_bytes() == b.to_v6().to_bytes();
}

}  // namespace

address plain_address(const address& given) {
  if (given.is_v6() && given.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, given.to_v6());
  }
  return given;
}

bool reaches_listener(const boost::asio::ip::tcp::endpoint& target, const boost::asio::ip::tcp::endpoint& own,
                      address_lister interfaces) {
  if (own.port() == 0 || target.port() != own.port()) return false;
  const address to = plain_address(target.address());
  const address at = plain_address(own.address());
  if (to.is_unspecified()) return true;
  // Past this line the listener is known to be on the unspecified address, so loopback and
  // interface addresses count too.
  if (!at.is_unspecified()) return same_host(to, at);
  if (to.is_loopback()) return true;
  for (const std::string& text : interfaces()) {
    // Taking the error code keeps make_address from throwing; text that does not parse is skipped.
    boost::system::error_code not_an_address;
    const address local = boost::asio::ip::make_address(text, not_an_address);
    if (!not_an_address && same_host(plain_address(local), to)) return true;
  }
  return false;
}

bool reaches_listener(const boost::asio::ip::tcp::endpoint& target, const boost::asio::ip::tcp::endpoint& own) {
  return reaches_listener(target, own, &platform::interface_addresses);
}

}  // namespace http
