/*
 * Reads one HTTP/1 message from the start of a string and judges it complete, incomplete or
 * invalid. A request or response passes through start line, field lines, framing and body in that
 * order, each step moving the shared offset `at` past what it took. Incomplete means that more
 * bytes could still finish the message; invalid means that no further byte can mend it. fail()
 * marks the message invalid, and finish() settles the verdict of the copy handed back. Nothing is
 * kept between calls, so a longer text is read again from its first byte.
 */
#include "tests/http/strict_reader.h"

#include <strings.h>

#include <algorithm>

namespace http_test {

namespace {

typedef strict_message::verdict_t verdict_t;

bool is_tchar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // The loop stops at the literal's zero byte without comparing it, so a NUL in the input is no
  // token character.
  for (const char* p = "!#$%&'*+-.^_`|~"; *p; ++p) {
    if (c == static_cast<unsigned char>(*p)) return true;
  }
  return false;
}

bool is_token(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_tchar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// field-vchar, blank or tab: everything a field value or a reason phrase
// may hold.
bool is_text_byte(unsigned char c) { return c == ' ' || c == '\t' || (c >= 0x21 && c <= 0x7e) || c >= 0x80; }

// Cuts blanks and tabs only. A text of nothing else ends with first == last and gives "".
std::string trimmed(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && is_blank(text[first])) ++first;
  while (last > first && is_blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// `more` means the text ended before the line could be judged.
enum class line_result { ok, more, bad };

// The next line from `at` without its CRLF. A CR not followed by LF, or an
// LF without its CR, is bad wherever it stands.
line_result next_line(const std::string& s, std::size_t& at, std::string& line) {
  for (std::size_t i = at; i < s.size(); ++i) {
    // An LF met here has no CR before it, since a CRLF pair is consumed together below.
    if (s[i] == '\n') return line_result::bad;
    if (s[i] != '\r') continue;
    // The LF may be the next byte to come, so a CR at the very end is not yet bad.
    if (i + 1 == s.size()) return line_result::more;
    if (s[i + 1] != '\n') return line_result::bad;
    line = s.substr(at, i - at);
    // `at` moves only when a line is returned. From 0 in "ab\r\ncd" the line is "ab" and `at`
    // becomes 4.
    at = i + 2;
    return line_result::ok;
  }
  return line_result::more;
}

// Returns the verdict it stores, so a caller can refuse and leave in one statement.
verdict_t fail(strict_message& m, const std::string& why) {
  m.verdict = strict_message::invalid;
  m.why = why;
  return m.verdict;
}

// Field lines up to the empty line; `at` ends past it.
verdict_t read_fields(const std::string& s, std::size_t& at, strict_message& m,
                      std::vector<std::pair<std::string, std::string>>& fields) {
  for (;;) {
    std::string line;
    const line_result r = next_line(s, at, line);
    if (r == line_result::more) return strict_message::incomplete;
    if (r == line_result::bad) return fail(m, "bare CR or LF in a field line");
    if (line.empty()) return strict_message::complete;
    if (is_blank(line[0])) return fail(m, "folded or indented field line");
    // The first colon divides the line: "Host: a:80" gives the value "a:80".
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return fail(m, "field line without a colon");
    const std::string name = line.substr(0, colon);
    // This also refuses an empty name and a blank before the colon, as in "Host : a".
    if (!is_token(name)) return fail(m, "field name is not a token: " + name);
    const std::string value = trimmed(line.substr(colon + 1));
    for (char c : value) {
      if (!is_text_byte(static_cast<unsigned char>(c))) return fail(m, "control byte in a field value");
    }
    fields.emplace_back(name, value);
  }
}

// The values of every field line named `name`, split at commas, blanks
// around them cut; empty elements are kept as "".
std::vector<std::string> list_values(const strict_message& m, const char* name, bool* present) {
  // "5, ,5" gives "5", "" and "5", and a field with an empty value gives one "", so a field that
  // is present yields at least one element.
  std::vector<std::string> out;
  *present = false;
  for (const auto& f : m.fields) {
    if (::strcasecmp(f.first.c_str(), name) != 0) continue;
    *present = true;
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = f.second.find(',', from);
      out.push_back(trimmed(f.second.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  return out;
}

// In framing_of, `none` comes up only for requests and `to_close` only for responses.
enum class body_kind { none, length, chunked, to_close };

// RFC 9112 6.3 for a message that may carry a body.
verdict_t framing_of(strict_message& m, bool request, body_kind& kind, unsigned long long& length) {
  // `complete` as a result means here that the framing is settled, not that the body has come.
  // `length` is set only for body_kind::length.
  bool has_te = false;
  bool has_cl = false;
  const std::vector<std::string> codings = list_values(m, "Transfer-Encoding", &has_te);
  const std::vector<std::string> lengths = list_values(m, "Content-Length", &has_cl);
  if (has_te) {
    if (m.version == "HTTP/1.0") return fail(m, "Transfer-Encoding in an HTTP/1.0 message");
    // Two framings could put the message's end in different places, so neither is preferred.
    if (has_cl) return fail(m, "Transfer-Encoding with Content-Length");
    std::vector<std::string> names;
    for (const std::string& coding : codings) {
      // Empty list elements are skipped for codings, but refused for lengths below.
      if (coding.empty()) continue;
      const std::size_t semi = coding.find(';');
      const std::string name = trimmed(coding.substr(0, semi));
      if (!is_token(name)) return fail(m, "transfer coding is not a token");
      const bool chunked = ::strcasecmp(name.c_str(), "chunked") == 0;
      if (chunked && semi != std::string::npos) return fail(m, "chunked with parameters");
      // "chunked" is stored in lower case, so the comparisons below can be exact.
      names.push_back(chunked ? "chunked" : name);
    }
    if (names.empty()) return fail(m, "Transfer-Encoding without a coding");
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      // A response with "chunked, gzip" passes and is read to the close; "chunked, chunked" is
      // refused, and in a request so is any chunked before the last coding.
      if (names[i] == "chunked" && (request || names.back() == "chunked")) return fail(m, "chunked applied twice");
    }
    if (names.back() == "chunked") {
      kind = body_kind::chunked;
      return strict_message::complete;
    }
    // A request cannot be ended by closing, as the client still waits for the answer.
    if (request) return fail(m, "request coding does not end in chunked");
    kind = body_kind::to_close;
    return strict_message::complete;
  }
  if (has_cl) {
    bool first = true;
    for (const std::string& value : lengths) {
      if (value.empty()) return fail(m, "bad Content-Length");
      unsigned long long n = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return fail(m, "bad Content-Length");
        n = n * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit: n is at most 2^60 before the next step, so n * 10 + 9 still
        // fits in 64 bits.
        if (n > (1ull << 60)) return fail(m, "Content-Length too large");
      }
      // Values are compared as numbers, across lines and list elements alike: "5, 5" and "5, 05"
      // pass, "5, 6" does not.
      if (!first && n != length) return fail(m, "different Content-Length values");
      length = n;
      first = false;
    }
    kind = body_kind::length;
    return strict_message::complete;
  }
  kind = request ? body_kind::none : body_kind::to_close;
  return strict_message::complete;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// chunk-size [ chunk-ext ]; false for anything else.
bool read_chunk_line(const std::string& line, unsigned long long& size) {
  std::size_t i = 0;
  size = 0;
  while (i < line.size() && hex_value(line[i]) >= 0) {
    // Tested before the multiplication, so the size stays below 2^62 and no high bits are lost.
    // "1a" goes 1, then 1 * 16 + 10 = 26.
    if (size >> 58) return false;
    size = size * 16 + static_cast<unsigned>(hex_value(line[i]));
    ++i;
  }
  if (i == 0) return false;
  const auto skip_blanks = [&](std::size_t j) {
    while (j < line.size() && is_blank(line[j])) ++j;
    return j;
  };
  const auto token_end = [&](std::size_t j) {
    while (j < line.size() && is_tchar(static_cast<unsigned char>(line[j]))) ++j;
    return j;
  };
  // Each turn takes one ";name" or ";name=value" and leaves `i` behind it. Blanks may stand around
  // ';' and '=', but not at the end of the line: "5 ;a" passes, "5 " does not.
  while (i < line.size()) {
    std::size_t j = skip_blanks(i);
    if (j == line.size() || line[j] != ';') return false;
    j = skip_blanks(j + 1);
    std::size_t end = token_end(j);
    if (end == j) return false;
    // Set before looking for '=', so an extension without a value leaves `i` right behind its
    // name.
    i = end;
    j = skip_blanks(i);
    if (j < line.size() && line[j] == '=') {
      j = skip_blanks(j + 1);
      if (j < line.size() && line[j] == '"') {
        ++j;
        for (;;) {
          if (j >= line.size()) return false;
          const unsigned char c = static_cast<unsigned char>(line[j]);
          if (c == '"') break;
          // A backslash takes the next byte with it, so an escaped quote does not close the
          // string.
          if (c == '\\') {
            if (j + 1 >= line.size() || !is_text_byte(static_cast<unsigned char>(line[j + 1]))) return false;
            j += 2;
            continue;
          }
          if (!is_text_byte(c)) return false;
          ++j;
        }
        i = j + 1;
      } else {
        end = token_end(j);
        if (end == j) return false;
        i = end;
      }
    }
  }
  return true;
}

// Moves `n` body bytes from `at` into the body; false, with what there is
// moved, when fewer have come.
bool take_body(const std::string& s, std::size_t& at, unsigned long long n, strict_message& m) {
  // The minimum is taken in the wider type, so a huge `n` is not cut down before the comparison.
  // With n = 10 and 3 bytes left, 3 are moved and the result is false.
  const std::size_t take = static_cast<std::size_t>(std::min<unsigned long long>(n, s.size() - at));
  m.body.append(s, at, take);
  at += take;
  return take == n;
}

verdict_t read_chunked(const std::string& s, std::size_t& at, strict_message& m) {
  for (;;) {
    std::string line;
    const line_result r = next_line(s, at, line);
    if (r == line_result::more) return strict_message::incomplete;
    if (r == line_result::bad) return fail(m, "bare CR or LF in a chunk line");
    unsigned long long size = 0;
    if (!read_chunk_line(line, size)) return fail(m, "bad chunk line: " + line);
    if (size == 0) {
      // Trailer fields are held to the same rules as header fields but then dropped, so they
      // cannot change m.fields.
      std::vector<std::pair<std::string, std::string>> trailer;
      return read_fields(s, at, m, trailer);
    }
    if (!take_body(s, at, size, m)) return strict_message::incomplete;
    const char crlf[] = "\r\n";
    // Byte by byte, so that a text ending between CR and LF counts as incomplete rather than
    // invalid.
    for (int k = 0; k < 2; ++k) {
      if (at == s.size()) return strict_message::incomplete;
      if (s[at] != crlf[k]) return fail(m, "chunk data not followed by CRLF");
      ++at;
    }
  }
}

verdict_t read_body(const std::string& s, std::size_t& at, strict_message& m, body_kind kind, unsigned long long length,
                    bool closed) {
  switch (kind) {
    case body_kind::none:
      return strict_message::complete;
    case body_kind::length:
      return take_body(s, at, length, m) ? strict_message::complete : strict_message::incomplete;
    case body_kind::chunked:
      return read_chunked(s, at, m);
    case body_kind::to_close:
      // What has come is put into the body even while the stream is open; only `closed` makes it
      // complete.
      m.body.append(s, at, std::string::npos);
      at = s.size();
      return closed ? strict_message::complete : strict_message::incomplete;
  }
  return strict_message::incomplete;
}

// The size is tested first, which keeps the indexes in range. The letters must be upper case, and
// any two single digits pass.
bool is_version(const std::string& v) {
  return v.size() == 8 && v.compare(0, 5, "HTTP/") == 0 && v[5] >= '0' && v[5] <= '9' && v[6] == '.' && v[7] >= '0' &&
         v[7] <= '9';
}

strict_message finish(strict_message m, verdict_t v, std::size_t at) {
  // Invalid in either `m` or `v` wins.
  if (m.verdict != strict_message::invalid) m.verdict = v;
  // The length counts all bytes used, including interim heads before a final response; bytes
  // beyond it are not judged.
  if (m.verdict == strict_message::complete) m.length = at;
  return m;
}

}  // namespace

// The first field of that name counts, in any letter case. A missing field and an empty one both
// give "".
std::string strict_message::field(const std::string& name) const {
  for (const auto& f : fields) {
    if (::strcasecmp(f.first.c_str(), name.c_str()) == 0) return f.second;
  }
  return std::string();
}

strict_message read_strict_request(const std::string& s) {
  strict_message m;
  std::size_t at = 0;
  std::string line;
  const line_result r = next_line(s, at, line);
  if (r == line_result::more) return m;
  if (r == line_result::bad) return finish(m, fail(m, "bare CR or LF in the request line"), at);
  const std::size_t sp1 = line.find(' ');
  // Without a first blank there is no second one to look for. A third blank ends up in the
  // version, which is_version refuses.
  const std::size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string::npos) return finish(m, fail(m, "request line without two blanks"), at);
  m.method = line.substr(0, sp1);
  m.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  m.version = line.substr(sp2 + 1);
  if (!is_token(m.method)) return finish(m, fail(m, "method is not a token"), at);
  if (m.target.empty()) return finish(m, fail(m, "empty target"), at);
  for (char c : m.target) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are let through.
    if (u <= 0x20 || u == 0x7f) return finish(m, fail(m, "blank or control byte in the target"), at);
  }
  if (!is_version(m.version)) return finish(m, fail(m, "bad version: " + m.version), at);
  verdict_t v = read_fields(s, at, m, m.fields);
  if (v != strict_message::complete) return finish(m, v, at);
  int hosts = 0;
  for (const auto& f : m.fields) hosts += ::strcasecmp(f.first.c_str(), "Host") == 0 ? 1 : 0;
  // One Host field is required, except that an HTTP/1.0 request may have none.
  if (hosts > 1 || (hosts == 0 && m.version != "HTTP/1.0")) return finish(m, fail(m, "Host missing or repeated"), at);
  body_kind kind = body_kind::none;
  unsigned long long length = 0;
  if (framing_of(m, true, kind, length) == strict_message::invalid) return finish(m, strict_message::invalid, at);
  // `closed` has no effect here, as a request is never read to the close.
  v = read_body(s, at, m, kind, length, false);
  return finish(m, v, at);
}

// `closed` says that the stream ended behind `s`; it matters only for a body without a length or
// final chunked coding.
strict_message read_strict_response(const std::string& s, const std::string& method, bool closed) {
  strict_message m;
  std::size_t at = 0;
  for (;;) {
    // Drops the fields of an interim head, so that only the last head's remain.
    m.fields.clear();
    std::string line;
    const line_result r = next_line(s, at, line);
    if (r == line_result::more) return m;
    if (r == line_result::bad) return finish(m, fail(m, "bare CR or LF in the status line"), at);
    m.version = line.substr(0, 8);
    // 12 is the version's 8 characters, a blank and 3 digits. The reason may be missing, along
    // with its blank.
    if (!is_version(m.version) || line.size() < 12 || line[8] != ' ') {
      return finish(m, fail(m, "bad status line: " + line), at);
    }
    m.status = 0;
    for (int i = 9; i < 12; ++i) {
      if (line[i] < '0' || line[i] > '9') return finish(m, fail(m, "bad status code"), at);
      m.status = m.status * 10 + (line[i] - '0');
    }
    if (m.status < 100) return finish(m, fail(m, "status below 100"), at);
    if (line.size() > 12) {
      if (line[12] != ' ') return finish(m, fail(m, "status code not followed by a blank"), at);
      for (std::size_t i = 13; i < line.size(); ++i) {
        if (!is_text_byte(static_cast<unsigned char>(line[i]))) {
          return finish(m, fail(m, "control byte in the reason"), at);
        }
      }
    }
    verdict_t v = read_fields(s, at, m, m.fields);
    if (v != strict_message::complete) return finish(m, v, at);
    // An interim answer is followed by another head, read from where `at` stands. 101 is no such
    // answer: after it the connection changes protocol.
    if (m.status >= 100 && m.status <= 199 && m.status != 101) continue;
    // These end at their head whatever the fields say, so framing is not looked at: a HEAD reply
    // with Content-Length: 100 is complete without a body.
    if (method == "HEAD" || m.status < 200 || m.status == 204 || m.status == 304) {
      return finish(m, strict_message::complete, at);
    }
    body_kind kind = body_kind::to_close;
    unsigned long long length = 0;
    if (framing_of(m, false, kind, length) == strict_message::invalid) return finish(m, strict_message::invalid, at);
    v = read_body(s, at, m, kind, length, closed);
    return finish(m, v, at);
  }
}

}  // namespace http_test
