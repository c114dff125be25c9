/*
 * Turns the farm game's JSON replies into friend_info and farmland_info rows. Friend lists have
 * two routes: read_friend_list walks a parsed tree, while parse_plain_friend_list lets
 * is_plain_array admit the text and then has plain_list_reader read it straight into rows. Both
 * routes must yield equal rows, so a change to a member's name, code page or conversion belongs in
 * both. Farm, harvest and planting replies go through the tree only, and take growing hours and
 * harvest counts from the shared seed_table.
 */
#include "browser/game_parsers.h"

#include <boost/make_shared.hpp>
#include <charconv>
#include <limits>
#include <string_view>

#include "browser/game_text.h"
#include "browser/json_utls.h"
#include "browser/seed_table.h"
#include "bus/json/json_parse.h"
#include "bus/json/json_string.h"
#include "common/str_utls.h"

namespace orvia {
namespace {

// jsoncpp's array test of the old reader: an array or null.
bool passes_array_test(const Json::Value& value) { return value.isArray() || value.isNull(); }

int int_member(const Json::Value& value, const char* key) { return json_to_int(json_member(value, key)); }
std::int64_t int64_member(const Json::Value& value, const char* key) {
  return json_to_int64(json_member(value, key));
}

// Narrower than isspace, which also takes vertical tab and form feed: JSON allows just these four
// between its tokens.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_surrogate_second_digit(char c) {
  return (c >= '8' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `text` is a plain array (parse_plain_friend_list): one pass,
// stepping over the texts' contents.
bool is_plain_array(const std::string& text) {
  constexpr int kMostDigits = 15;  // below 2^53: exact as a double too
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end && is_json_space(*at)) ++at;
  // Starting on '[' makes the loop's first step raise depth to 1, so the count reaches 0 only when
  // the root closes.
  if (at == end || *at != '[') return false;
  int depth = 0;
  int digits = 0;
  for (; at != end; ++at) {
    const char c = *at;
    if (c >= '0' && c <= '9') {
      // Counts a run of digits, leading zeros included; the reset below starts afresh at any other
      // byte.
      if (++digits > kMostDigits) return false;
      continue;
    }
    digits = 0;
    switch (c) {
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        // Brackets are counted, not matched: "[1}" gets through here and is turned down later by
        // plain_list_reader, which asks for ']' by name.
        if (--depth == 0) {
          for (++at; at != end; ++at) {
            if (!is_json_space(*at)) return false;
          }
          return true;
        }
        break;
      case '"':
        for (++at; at != end && *at != '"'; ++at) {
          // An escape steps over the byte after the backslash, so the quote in \" does not end the
          // text. Brackets and digits within a text are never counted.
          if (*at != '\\') continue;
          if (++at == end) return false;
          // \uD800 to \uDFFF: a surrogate.
          if (*at == 'u' && end - at > 2 && (at[1] == 'd' || at[1] == 'D') && is_surrogate_second_digit(at[2])) {
            return false;
          }
        }
        if (at == end) return false;
        break;
      case ',':
      case ':':
      case '-':
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      // Looking one byte back stays inside the text, since the scan began on '['. "1e5" is refused
      // here; the 'e' of true follows a 'u'.
      case 'e':
        // An exponent, right after a digit, is no part of true or false.
        if (at[-1] >= '0' && at[-1] <= '9') return false;
        break;
      // The letters pass in any order; "[nul]" is admitted here and refused by take_word.
      case 't':
      case 'r':
      case 'u':
      case 'f':
      case 'a':
      case 'l':
      case 's':
      case 'n':
        break;
      default:
        return false;
    }
  }
  // The bytes ran out with a bracket still open.
  return false;
}

// A member of a friend as the tree readers take it (json_to_int,
// json_to_int64, json_to_wstring): null, an absent member, an object and an
// array read as nothing.
struct plain_member {
  enum class kind { nothing, number, boolean, text };
  kind what = kind::nothing;
  std::int64_t number = 0;  // a number's value, a boolean's 1 or 0
  std::string text;         // a text's bytes, escapes resolved

  std::int64_t as_int64() const {
    if (what == kind::text) return leading_number(text);
    return what == kind::nothing ? 0 : number;
  }
  // Reads 64 bits first and hands them to clamped_to_int, where a plain cast would just drop the
  // high bits.
  int as_int() const { return clamped_to_int(as_int64()); }
  // A number becomes its decimal digits, so 12345 and "12345" give the same string. The code page
  // matters for texts alone; a boolean gives an empty string.
  std::wstring as_wstring(unsigned code_page) const {
    if (what == kind::number) {
      // The digits std::to_wstring writes, without its wide printf.
      char digits[24];
      // A 64-bit value needs at most 19 digits and a sign, so 24 bytes always suffice and the
      // error code of to_chars needs no check.
      const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
      return std::wstring(static_cast<const char*>(digits), end);
    }
    if (what == kind::text) return multibyte_to_wstring(text, code_page);
    return std::wstring();
  }
};

// The members a friend_info takes, by name.
enum friend_field { kUid, kUin, kUserName, kYellowLevel, kYellowStatus, kMoney, kHeadPic, kExp, kPf, kFieldCount };
// Placed by position, so the order must follow friend_field. A name left out would be an empty
// view and match a member named "".
constexpr std::string_view kFriendFieldNames[kFieldCount] = {
    "uId", "uin", "userName", "yellowlevel", "yellowstatus", "money", "headPic", "exp", "pf"};

// Case counts in the match. The result doubles as the index into friend_of's members; -1 marks a
// member to be checked but not kept.
int friend_field_of(std::string_view name) {
  for (int field = 0; field < kFieldCount; ++field) {
    if (name == kFriendFieldNames[field]) return field;
  }
  return -1;
}

// Reads a plain array (is_plain_array) straight into friend rows in one
// pass, without a tree: strict JSON, texts scanned and decoded as the
// system's own reader does (bus/json/json_string.h), numbers whole (the
// plain array's at most 15 digits, exact as 64-bit values), a member named
// twice taken from its last value. Any text it does not take (a bad token,
// nesting deeper than json::max_nesting) is left to the tree readers.
class plain_list_reader {
 public:
  // Holds pointers into `text`, which must outlive the reader.
  explicit plain_list_reader(const std::string& text) : at_(text.data()), end_(text.data() + text.size()) {}

  // Rows are added as elements are read, so a false result can leave some behind; the caller
  // passes a list it can throw away.
  bool read(friend_info::sptr_vector_t& rows, int platform) {
    skip_space();
    if (!take('[')) return false;
    skip_space();
    // "[]" is settled before the loop. Inside it a value must follow each comma, so "[1,]" fails.
    if (!take(']')) {
      do {
        skip_space();
        auto row = boost::make_shared<friend_info>();
        row->platform = platform;
        // An element that is no object makes a row of defaults.
        const bool element_read = at_ != end_ && *at_ == '{' ? friend_of(*row) : skip_value(1);
        if (!element_read) return false;
        rows.push_back(std::move(row));
        skip_space();
      } while (take(','));
      if (!take(']')) return false;
    }
    skip_space();
    return at_ == end_;
  }

 private:
  void skip_space() {
    while (at_ != end_ && is_json_space(*at_)) ++at_;
  }
  // Moves on only when the byte matches, so a caller can try ',' and then the closing bracket at
  // the same place.
  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }
  bool take_word(std::string_view word) {
    // The length is compared first, so the view cannot reach past the end. Letters glued to a
    // word, as in "[nullx]", are refused by the caller's next take.
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }
  bool scan_text(json::string_lexeme& lexeme) {
    if (!json::scan_string(at_, end_, lexeme)) return false;
    at_ = lexeme.end;
    return true;
  }
  // An optional '-' and digits, not followed by a point or an exponent.
  bool whole_number(std::int64_t& value) {
    constexpr int kMostDigits = 18;  // within the 64-bit range
    const bool negative = take('-');
    const char* const first = at_;
    std::int64_t magnitude = 0;
    for (; at_ != end_ && *at_ >= '0' && *at_ <= '9'; ++at_) {
      // Tested before the multiplication: the nineteenth digit is refused while the magnitude
      // still has 18, so the sum cannot overflow.
      if (at_ - first >= kMostDigits) return false;
      magnitude = magnitude * 10 + (*at_ - '0');
    }
    // A lone '-' ends here, as does any byte that starts no value, which lets member_value send
    // all of those here by default.
    if (at_ == first) return false;
    if (at_ != end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
    value = negative ? -magnitude : magnitude;
    return true;
  }

  // One value of any kind, read into `member`.
  bool member_value(plain_member& member, int depth) {
    // Wipes what an earlier member of the same name left: {"exp":5,"exp":null} ends as nothing and
    // reads as 0.
    member = plain_member();
    if (at_ == end_) return false;
    switch (*at_) {
      case '"': {
        json::string_lexeme lexeme;
        if (!scan_text(lexeme)) return false;
        member.what = plain_member::kind::text;
        member.text = json::string_content(lexeme);
        return true;
      }
      case 't':
      case 'f':
        member.what = plain_member::kind::boolean;
        member.number = *at_ == 't' ? 1 : 0;
        return take_word(member.number ? "true" : "false");
      case 'n':
        return take_word("null");
      case '{':
      case '[':
        // The contents are checked for syntax but not kept, so the member stays nothing.
        return skip_value(depth);
      default:
        member.what = plain_member::kind::number;
        return whole_number(member.number);
    }
  }

  // One value, checked and passed over. `depth`: the arrays and objects
  // open around it.
  bool skip_value(int depth) {
    if (at_ == end_) return false;
    const char open = *at_;
    if (open != '{' && open != '[') {
      plain_member ignored;
      return member_value(ignored, depth);
    }
    // Tested before going deeper, since each open bracket costs one level of recursion; this
    // bounds the stack a nested text can use.
    if (depth + 1 > json::max_nesting) return false;
    ++at_;
    const char close = open == '{' ? '}' : ']';
    skip_space();
    if (take(close)) return true;
    do {
      skip_space();
      if (open == '{') {
        json::string_lexeme name;
        if (!scan_text(name)) return false;
        skip_space();
        if (!take(':')) return false;
        skip_space();
      }
      if (!skip_value(depth + 1)) return false;
      skip_space();
    } while (take(','));
    // Asks for the partner of the bracket that opened, which catches the mismatches is_plain_array
    // lets by.
    return take(close);
  }

  // One object of the array into `row`. The array and the object are open.
  bool friend_of(friend_info& row) {
    // Values are gathered first and converted once the object has closed. Members may thus come in
    // any order, and an absent one stays nothing.
    plain_member members[kFieldCount];
    ++at_;  // '{'
    skip_space();
    if (!take('}')) {
      do {
        skip_space();
        json::string_lexeme name;
        if (!scan_text(name)) return false;
        const int field = name.escaped ? friend_field_of(json::string_content(name))
                                       : friend_field_of(std::string_view(name.first, name.last - name.first));
        skip_space();
        if (!take(':')) return false;
        skip_space();
        if (field >= 0 ? !member_value(members[field], 2) : !skip_value(2)) return false;
        skip_space();
      } while (take(','));
      if (!take('}')) return false;
    }
    // Must mirror read_friend_list member for member, including the ANSI code page for the name
    // beside UTF-8 for the other two strings.
    row.uid = members[kUid].as_int64();
    row.qq = members[kUin].as_wstring(kCodePageUtf8);
    row.name = members[kUserName].as_wstring(kCodePageAnsi);
    row.yellowlevel = members[kYellowLevel].as_int();
    row.yellowstatus = members[kYellowStatus].as_int();
    row.money = members[kMoney].as_int();
    row.headpic = members[kHeadPic].as_wstring(kCodePageUtf8);
    row.exp = members[kExp].as_int();
    row.have_pasture = members[kPf].as_int();
    return true;
  }

  // The first byte not yet taken; the helpers compare it with end_ before reading through it.
  const char* at_;
  const char* const end_;
};
}  // namespace

// Planted at 1000 with 10 growing hours, a crop is ripe at 1000 + 36000 = 37000. The hours are
// widened before the multiplication, which therefore runs in 64 bits.
std::int64_t ripe_time_of(int crop_id, std::int64_t plant_time) {
  if (plant_time == 0) return 0;
  // A reply may claim any plant time; the sum is held at the 64-bit limits.
  const std::int64_t growing = static_cast<std::int64_t>(seed_table::ins().grow_hours(crop_id)) * 3600;
  std::int64_t ripe = 0;
  if (__builtin_add_overflow(plant_time, growing, &ripe)) {
    // The sign of the growing time tells which end of the range the sum ran past.
    return growing > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return ripe;
}

bool parse_friend_list(const std::string& text, friend_info::sptr_vector_t& rows, int platform) {
  Json::Value root;
  if (!parse_json_text(text, root)) return false;
  read_friend_list(root, rows, platform);
  return true;
}

void read_friend_list(const Json::Value& root, friend_info::sptr_vector_t& rows, int platform) {
  // A null root passes and has size 0, so the loop does not run. An object must stop here, as
  // jsoncpp does not allow indexing one by number.
  if (!passes_array_test(root)) return;
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    const Json::Value& one = root[i];
    auto row = boost::make_shared<friend_info>();
    row->uid = int64_member(one, "uId");
    row->qq = json_to_wstring(json_member(one, "uin"), kCodePageUtf8);
    row->name = json_to_wstring(json_member(one, "userName"), kCodePageAnsi);
    row->yellowlevel = int_member(one, "yellowlevel");
    row->yellowstatus = int_member(one, "yellowstatus");
    row->money = int_member(one, "money");
    row->headpic = json_to_wstring(json_member(one, "headPic"), kCodePageUtf8);
    row->exp = int_member(one, "exp");
    row->have_pasture = int_member(one, "pf");
    row->platform = platform;
    rows.push_back(row);
  }
}

bool parse_plain_friend_list(const std::string& text, friend_info::sptr_vector_t& rows, int platform) {
  if (!is_plain_array(text)) return false;
  // A separate list, because the reader may fail after it has already added rows.
  friend_info::sptr_vector_t read;
  if (!plain_list_reader(text).read(read, platform)) return false;
  // An empty target takes over the whole list; otherwise the shared pointers are appended and the
  // rows themselves are not copied.
  if (rows.empty()) {
    rows = std::move(read);
  } else {
    rows.insert(rows.end(), read.begin(), read.end());
  }
  return true;
}

bool parse_farmland_status(const std::string& text, std::int64_t& owner_id, std::int64_t& owner_number,
                           farmland_info::sptr_vector_t& rows) {
  Json::Value root;
  if (!parse_json_text(text, root)) return false;
  // One nonzero value is enough to keep both as the caller gave them. The ids are written before
  // the plots are looked at, so they can change even when the result is false.
  if (owner_id == 0 && owner_number == 0) {
    const Json::Value& user = json_member(root, "user");
    owner_id = int64_member(user, "uId");
    owner_number = int64_member(user, "uinLogin");
  }
  const Json::Value& plots = json_member(root, "farmlandStatus");
  // Null or absent gives false, while any other value that is no array gives true without rows.
  if (plots.isNull()) return false;
  if (!plots.isArray()) return true;
  for (Json::ArrayIndex i = 0; i < plots.size(); ++i) {
    const Json::Value& plot = plots[i];
    auto row = boost::make_shared<farmland_info>();
    row->uid = owner_id;
    row->qq = std::to_wstring(owner_number);
    // The plot's number is its place in the array, so the order of the reply matters.
    row->farmlandindex = static_cast<int>(i);
    row->cropid = int_member(plot, "a");
    row->crop_status = int_member(plot, "b");
    row->weed = int_member(plot, "f");
    row->pest = int_member(plot, "g");
    row->water = int_member(plot, "h");
    row->plant_time = int64_member(plot, "q");
    row->output = int_member(plot, "k");
    row->min_num = int_member(plot, "l");
    row->leavings = int_member(plot, "m");
    row->health = int_member(plot, "i");
    row->harvest_times = int_member(plot, "j");
    // Needs cropid and plant_time set above; a plant time of 0 gives a ripe time of 0.
    row->ripe_time = ripe_time_of(row->cropid, row->plant_time);
    rows.push_back(row);
  }
  return true;
}

bool parse_harvest_result(const Json::Value& result, std::int64_t owner_id, std::int64_t owner_number,
                          farmland_info::sptr_vector_t& rows) {
  const Json::Value& status = json_member(result, "status");
  const int code = int_member(result, "code");
  const int crop = int_member(status, "cId");
  // With a crop of three harvests in the table, counts 1 and 2 make no row and 3 does.
  const int times = int_member(status, "harvestTimes");
  // Only the last harvest of a planting empties the plot.
  if (code < 1 || seed_table::ins().harvest_times(crop) != times) return false;
  // Plant and ripe time are not set here and keep the defaults of farmland_info.
  auto row = boost::make_shared<farmland_info>();
  row->uid = owner_id;
  row->qq = std::to_wstring(owner_number);
  row->farmlandindex = int_member(result, "farmlandIndex");
  row->cropid = crop;
  row->crop_status = int_member(status, "cropStatus");
  rows.push_back(row);
  return true;
}

bool parse_harvest_reply(const std::string& text, std::int64_t owner_id, std::int64_t owner_number,
                         farmland_info::sptr_vector_t& rows) {
  // Comes before the parse, so no old rows remain when the text is rejected.
  rows.clear();
  Json::Value root;
  if (!parse_json_text(text, root)) return false;
  // A single result and an array share one path per result. Whether a row was made is ignored:
  // true says only that the text parsed.
  if (!passes_array_test(root)) {
    parse_harvest_result(root, owner_id, owner_number, rows);
  } else {
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) parse_harvest_result(root[i], owner_id, owner_number, rows);
  }
  return true;
}

bool parse_farmland_action(const boost::shared_ptr<http::request>& requ,
                           const boost::shared_ptr<http::response>& resp, farmland_info& row) {
  Json::Value root;
  if (!parse_json_text(body_text(resp->body), root)) return false;
  const int code = int_member(root, "code");
  const int crop = int_member(root, "cId");
  const int plot = int_member(root, "farmlandIndex");
  // Nothing has been written to `row` before this test, which keeps it untouched on failure.
  if (code < 1) return false;
  const std::int64_t owner_id = query_param_int64(requ, "ownerId");
  const std::int64_t owner_number = query_param_int64(requ, "uinY");
  row.uid = owner_id;
  row.qq = std::to_wstring(owner_number);
  row.farmlandindex = plot;
  row.cropid = crop;
  // Set before the ripe time, which is worked out from it.
  row.plant_time = current_time();
  row.ripe_time = ripe_time_of(crop, row.plant_time);
  return true;
}

}  // namespace orvia
