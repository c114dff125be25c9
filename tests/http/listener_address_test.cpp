// Which addresses reach the proxy's own listener, for every form an
// address may be written in.
#include "http/listener_address.h"

#include <gtest/gtest.h>

namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::tcp;

std::vector<std::string> two_interfaces() { return {"127.0.0.1", "10.1.2.3", "fe80::1", "2001:db8::7"}; }

// make_address throws on text that is no address, so a mistyped row fails the test instead of
// being compared.
tcp::endpoint at(const char* address, unsigned short port) { return tcp::endpoint(make_address(address), port); }

TEST(listener_address, addresses_that_reach_the_listener_table) {
  const struct {
    const char* own;
    const char* target;
    unsigned short target_port;
    bool reaches;
  } rows[] = {
      {"127.0.0.1", "127.0.0.1", 4000, true},
      {"127.0.0.1", "::ffff:127.0.0.1", 4000, true},
      {"127.0.0.1", "::ffff:7f00:1", 4000, true},
      {"127.0.0.1", "0:0:0:0:0:FFFF:7F00:0001", 4000, true},
      {"127.0.0.1", "0.0.0.0", 4000, true},
      {"127.0.0.1", "::", 4000, true},
      {"127.0.0.1", "::ffff:0.0.0.0", 4000, true},
      {"127.0.0.1", "127.0.0.1", 4001, false},
      {"127.0.0.1", "127.0.0.2", 4000, false},
      {"127.0.0.1", "::ffff:127.0.0.2", 4000, false},
      {"127.0.0.1", "::1", 4000, false},
      {"127.0.0.1", "10.1.2.3", 4000, false},
      {"0.0.0.0", "127.0.0.2", 4000, true},
      {"0.0.0.0", "::ffff:127.9.9.9", 4000, true},
      {"0.0.0.0", "10.1.2.3", 4000, true},
      {"0.0.0.0", "::ffff:10.1.2.3", 4000, true},
      {"0.0.0.0", "10.1.2.4", 4000, false},
      {"0.0.0.0", "10.1.2.3", 4001, false},
      {"::", "::1", 4000, true},
      {"::", "127.0.0.1", 4000, true},
      {"::", "2001:db8::7", 4000, true},
      {"::", "fe80::1", 4000, true},
      {"::", "2001:db8::8", 4000, false},
      {"::ffff:127.0.0.1", "127.0.0.1", 4000, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(http::reaches_listener(at(row.target, row.target_port), at(row.own, 4000), &two_interfaces), row.reaches)
        << row.own << " <- " << row.target << ":" << row.target_port;
  }
}

// Both endpoints are equal here, so comparing address and port alone would give true; port 0 has
// to be ruled out separately.
TEST(listener_address, no_listener_is_reached_through_port_0) {
  EXPECT_FALSE(http::reaches_listener(at("127.0.0.1", 0), at("127.0.0.1", 0), &two_interfaces));
}

TEST(listener_address, mapped_addresses_become_the_ipv4_address_they_carry) {
  // The last 32 bits, 7f00:0001, are the bytes 7f 00 00 01, which is 127.0.0.1.
  EXPECT_EQ(http::plain_address(make_address("::ffff:7f00:1")), make_address("127.0.0.1"));
  // IPv6 loopback carries no IPv4 address, so it stays distinct from 127.0.0.1.
  EXPECT_EQ(http::plain_address(make_address("::1")), make_address("::1"));
  EXPECT_EQ(http::plain_address(make_address("10.0.0.1")), make_address("10.0.0.1"));
}

}  // namespace
