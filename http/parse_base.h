// The pieces every parse state is built from: the token scanners over input
// positions, the parse check, and the two parse bases a state builds from
// its machine when it is entered.
//
// A state on parse_utls moves the machine's _cur_pos directly. A state on
// atomic_parse scans with a private position and, when it is left, either
// commits (the machine's _cur_pos moves past the token) or gives back
// everything it scanned, so that the state, built anew after the next read,
// scans the whole token again from its start.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "common/check.h"
#include "http/headers.h"
#include "http/walle_base.h"

namespace http {

typedef walle_base::pos_t pos_t;

const char BLANK = ' ';
extern const char* const END_LINE;  // "\r\n"

// Scans up to the byte `delimiter`: true when it is found (consumed, not
// stored); false when the data ends first. The bytes before it are appended
// to `text`, and stay consumed when the data ends.
bool end_parse(pos_t& pos, pos_t end, std::string& text, char delimiter);

// The same with a two-byte delimiter. A byte is tested only when its
// successor has arrived, so a delimiter cut by a read is found after it.
bool end_parse(pos_t& pos, pos_t end, std::string& text, const char* delimiter);

// Scans up to whichever comes first of the byte `first` (result 1) and the
// two bytes `second` (result 2); 0 when the data ends first. A position is
// tested only when it and the one after it have arrived.
int end_parse_either(pos_t& pos, pos_t end, std::string& text, char first, const char* second);

// Reads a chunk line without its line end (RFC 9112 7.1.1): hexadecimal
// digits, then extensions, each ";" name [ "=" ( token / quoted-string ) ]
// with blanks and tabs allowed around ";" and "=", and nothing else. False
// for any other line, or for a size beyond kMaxChunkSize.
constexpr unsigned kMaxChunkSize = 0x7fffffffu;
bool read_chunk_size(const std::string& line, unsigned& size);

// True when `text`, a field line as far as it came before its colon, can
// still be a field name: token bytes and, when `blanks_after` is set (a
// response, whose blanks before the colon the proxy takes out), blanks or
// tabs after them.
bool field_name_so_far(const std::string& text, bool blanks_after);

// True when every byte of `text` may stand in a field value.
bool field_value_ok(const std::string& text);

// True when `line` is a whole field line: a token, a colon right after it,
// and a value of field bytes.
bool field_line_ok(const std::string& line);

// True when `text` is an HTTP version written as `pattern` ("HTTP/1.#",
// '#' standing for a digit), or, with `so_far`, the start of one.
bool version_matches(const std::string& text, const char* pattern, bool so_far);

// Cuts blanks and tabs from both ends.
void trim_blanks(std::string& text);

// Throws orvia::http_parse_err (with the expression, function and line
// attached) when `ok` is false.
void check_parse(bool ok, const char* express, const char* function, int line, const wchar_t* message);

// Positions and counters of the machine, seen from a state.
class parse_base {
 public:
  explicit parse_base(walle_base& m) : _cur_pos(m._cur_pos), _procd_pos(m._procd_pos), _end_pos(m.end_mark()) {}

 protected:
  // The bytes from `pos` to the end position.
  std::ptrdiff_t available(pos_t pos) const { return _end_pos - pos; }

  pos_t& _cur_pos;
  pos_t& _procd_pos;
  pos_t _end_pos;  // the end mark when the state was entered
};

// A parse base that also reaches the machine and its record.
template <class Machine, class Record>
class parse_utls : public parse_base {
 public:
  explicit parse_utls(Machine& m) : parse_base(m), _result(m._result), _machine(&m) {}

 protected:
  boost::shared_ptr<Record> _result;
  Machine* _machine;
};

// Commit or roll back: see the top of this file.
class atomic_parse_base {
 public:
  explicit atomic_parse_base(walle_base& m) : _pos(m._cur_pos), _token_start(m._cur_pos), _end_pos(m.end_mark()), _commit(false) {}

 protected:
  std::ptrdiff_t available() const { return _end_pos - _pos; }

  pos_t _pos;          // the moving position
  pos_t _token_start;  // where the token started
  pos_t _end_pos;
  bool _commit;
};

template <class Machine>
class atomic_parse : public atomic_parse_base {
 public:
  explicit atomic_parse(Machine& m) : atomic_parse_base(m), _machine(&m) {}
  ~atomic_parse() { _machine->_cur_pos = _commit ? _pos : _token_start; }

 protected:
  Machine* _machine;
};

}  // namespace http

