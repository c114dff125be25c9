// Numbers with a point or an exponent read as the nearest double, whatever
// their length; the grammar alone decides what a number is.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bus/json/json_parse.h"

namespace {

// The member n of the text {"n":<number>}, read back.
struct read_result {
  bool ok = false;
  bool is_double = false;
  double number = 0;
};

// On a refused text the root's value is empty, so the cast gives null and ok stays false. A number
// read as an int sets ok but leaves is_double false and number 0.
read_result read_member(const std::string& number) {
  read_result result;
  const json::value root = json::json_parse("{\"n\":" + number + "}");
  const auto* members = boost::any_cast<json::object>(root.get());
  if (members == nullptr) return result;
  const boost::any& n = *members->at("n");
  result.ok = true;
  if (const double* d = boost::any_cast<double>(&n)) {
    result.is_double = true;
    result.number = *d;
  }
  return result;
}

// Tests compare bit patterns because == takes 0.0 and -0.0 as equal, and the rows with a signed
// zero need them told apart.
std::uint64_t bits_of(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// glibc's strtod rounds correctly in the C locale the tests run in; it is
// the independent reference for texts too long to spell as literals.
double reference(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

struct number_case {
  const char* text;
  double nearest;
};

const std::vector<number_case> kNearest = {
    {"0.3", 0.3},
    {"0.1", 0.1},
    {"1e23", 1e23},
    {"8.41e21", 8.41e21},
    {"5e-324", std::numeric_limits<double>::denorm_min()},
    {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    {"2.2250738585072011e-308", 2.2250738585072011e-308},
    {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
    {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    {"9007199254740993.0", 9007199254740992.0},  // halfway: ties to even
    {"9007199254740995.0", 9007199254740996.0},
    {"123456789012345678901234567890.0", 123456789012345678901234567890.0},
    {"3.141592653589793238462643383279", 3.141592653589793238462643383279},
    {"-0.000001", -0.000001},
    {"1.5E-3", 1.5e-3},
    {".5", 0.5},
    {"1.", 1.0},
};

TEST(json_number, fraction_and_exponent_read_as_the_nearest_double) {
  for (const auto& c : kNearest) {
    const read_result r = read_member(c.text);
    ASSERT_TRUE(r.ok && r.is_double) << c.text;
    EXPECT_EQ(bits_of(r.number), bits_of(c.nearest)) << c.text;
  }
}

TEST(json_number, random_shortest_doubles_round_trip) {
  // Shortest texts that name one double exactly, in exponent form so that
  // every one is read as a double.
  std::mt19937_64 random(20261217);
  // Counted here and checked once after the loop, so mismatches show as one number and not as up
  // to 200000 failures.
  int differing = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Random bits also give infinities and NaNs, whose texts are not JSON numbers.
    if (!std::isfinite(d)) continue;
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, d, std::chars_format::scientific).ptr;
    // to_chars writes no closing zero, so the returned end marks the length.
    const read_result r = read_member(std::string(text, end));
    if (!r.ok || !r.is_double || bits_of(r.number) != bits) ++differing;
  }
  EXPECT_EQ(differing, 0);
}

TEST(json_number, long_fractions_accepted_and_rounded) {
  std::mt19937 random(7);
  // Lengths on both sides of 308, the largest decimal exponent of a double: a reader that scaled
  // the digits by a power of ten held as a double would overflow from 309 on.
  for (int digits : {17, 40, 309, 310, 320, 800, 5000}) {
    std::string text = "0.";
    for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + random() % 10);
    const read_result r = read_member(text);
    ASSERT_TRUE(r.ok && r.is_double) << digits << " fraction digits";
    EXPECT_EQ(bits_of(r.number), bits_of(reference(text))) << digits << " fraction digits";
  }
  // Long whole parts with a fraction, and halfway values spelled out in full.
  std::string long_whole(300, '7');
  // ok is not checked here: a refused text would leave number 0, which differs from the reference
  // near 7.8e299.
  EXPECT_EQ(bits_of(read_member(long_whole + ".25").number), bits_of(reference(long_whole + ".25")));
  const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";  // 1 + 2^-53
  // 1 + 2^-53 lies midway between 1 and 1 + 2^-52 and goes to the even one, 1.0. A single 1 far
  // behind it puts the value above the middle, so that digit must not be dropped: the result is
  // 1.0000000000000002.
  EXPECT_EQ(read_member(halfway).number, 1.0);
  EXPECT_EQ(read_member(halfway + "0000000000000000000000000000001").number, 1.0000000000000002);
}

TEST(json_number, extreme_mantissa_and_exponent_pairs_read_finite_when_the_nearest_is) {
  const std::string zeros(400, '0');
  const std::string ones(400, '1');
  // Here a part can lie outside the double range while the value does not: 400 ones are about
  // 1.1e399, which overflows, yet with e-400 they give about 0.11. Digits and exponent must be
  // combined before either becomes a double.
  const std::vector<std::string> texts = {
      "0." + zeros + "1e400",  // 1e-401 * 1e400
      "0." + zeros + "1e401",
      ones + "e-400",
      ones + ".5e-300",
      "1" + zeros + "e-400",
      "0.000000000000000000001e-300",
      "0." + zeros + "5e401",
  };
  for (const auto& text : texts) {
    const read_result r = read_member(text);
    ASSERT_TRUE(r.ok && r.is_double) << text.substr(0, 40);
    EXPECT_TRUE(std::isfinite(r.number)) << text.substr(0, 40);
    EXPECT_EQ(bits_of(r.number), bits_of(reference(text))) << text.substr(0, 40);
  }
  // A literal answer, so this row does not rest on strtod alone.
  EXPECT_EQ(read_member("0." + zeros + "1e400").number, 0.1);
}

TEST(json_number, magnitudes_beyond_the_double_range_read_as_infinity_or_zero) {
  const std::string zeros(400, '0');
  struct beyond_case {
    std::string text;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The exponent alone does not decide: "0.", 400 zeros and "1e800" make 1e399, too large, while
  // "1", 400 zeros and ".0e-800" make 1e-400, too small. 2e-324 is less than half the smallest
  // double above zero, about 4.94e-324, so it rounds to 0.
  const std::vector<beyond_case> cases = {
      {"1e400", inf},
      {"-1e400", -inf},
      {"1.8e308", inf},
      {"1e99999999999999999999", inf},
      {"0." + zeros + "1e800", inf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2e-324", 0.0},
      {"1e-99999999999999999999", 0.0},
      {"1" + zeros + ".0e-800", 0.0},
      {"1" + zeros, inf},  // a whole number beyond 32 bits is a double
  };
  for (const auto& c : cases) {
    const read_result r = read_member(c.text);
    ASSERT_TRUE(r.ok && r.is_double) << c.text.substr(0, 40);
    EXPECT_EQ(bits_of(r.number), bits_of(c.expected)) << c.text.substr(0, 40);
  }
}

TEST(json_number, whole_numbers_stay_ints_within_32_bits) {
  const read_result wide = read_member("12345678901234567890123");
  ASSERT_TRUE(wide.ok && wide.is_double);
  EXPECT_EQ(wide.number, 12345678901234567890123.0);
  const json::value root = json::json_parse("{\"a\":2147483647,\"b\":-2147483648,\"c\":0}");
  const auto& members = boost::any_cast<const json::object&>(*root);
  // any_cast to int throws when the member holds a double, so these lines check the type as well
  // as the value.
  EXPECT_EQ(boost::any_cast<int>(*members.at("a")), 2147483647);
  EXPECT_EQ(boost::any_cast<int>(*members.at("b")), std::numeric_limits<int>::min());
  EXPECT_EQ(boost::any_cast<int>(*members.at("c")), 0);
}

}  // namespace
