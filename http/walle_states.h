// The parse states that both machines share, as templates over the machine:
// the outer data states (wait for input, pass parsed bytes on), the header
// line states, the length-delimited body and the chunked body.
//
// A machine M gives these states its types and names:
//   M::record_t       the record it fills (request or response)
//   M::parse_state    its outer parse container, entered with deep history
//   M::first_state    that container's initial state
//   M::header_block   the state that holds one header line at a time
//   M::head_end_state the state that takes over after the empty line (request)
//   M::end_state      the state that finishes the message
//   M::is_response    the response machine's differences
//   M::names          the function names and texts of its log lines
// and the operations keep_body and handler (walle_machine.h).
#pragma once

#include <strings.h>

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/deep_history.hpp>
#include <boost/statechart/state.hpp>

#include "http/http_error.h"
#include "http/parse_base.h"
#include "platform/context/xlogger.h"

namespace http {

namespace sc = boost::statechart;
namespace mpl = boost::mpl;

// A template state named as an inner initial state goes in a list, so that
// naming it does not instantiate it before its context is complete.

// A body is passed on in steps of this size (8196, not 8192).
constexpr unsigned kBlockStep = 8196;

template <class M> struct data_lack_t;
template <class M> struct data_proc_t;
template <class M> struct headline_ana_t;
template <class M> struct head_key_ana_t;
template <class M> struct head_value_ana_t;
template <class M> struct data_parse_t;
template <class M> struct block_parse_t;
template <class M> struct chunk_parse;
template <class M> struct chunk_head_parse;
template <class M> struct chunk_data_parse;
template <class M> struct chunk_trailer_parse;

// The parse logs (kind 5) at debug and error level, under a fixed name.
#define WALLE_DBG(name) XLOG_AT_NAMED(log_ins(log_def::data_log), ::orvia::log_debug, name)
#define WALLE_ERR(name) XLOG_AT_NAMED(log_ins(log_def::data_log), ::orvia::log_error, name)

// The most empty lines a machine passes over before its start lines.
constexpr unsigned kMaxEmptyLines = 16;

// Passes over the empty lines before a request or status line (RFC 9112
// 2.2): a peer may end a previous message with one too many, or send one
// after an interim response. Nothing of them goes on. At most
// kMaxEmptyLines in a machine's life; an empty line cut by a read waits for
// its line feed. Answers false when the data ended before a start line
// could begin.
inline bool skip_empty_lines(walle_base& m, pos_t end, const char* express, const char* function) {
  m._procd_pos = m._cur_pos;
  while (m._cur_pos != end && *m._cur_pos == '\r') {
    const pos_t next = m._cur_pos + 1;
    if (next == end) return false;
    check_parse(*next == '\n', express, function, __LINE__, L"");
    check_parse(++m._empty_lines <= kMaxEmptyLines, "empty lines <= kMaxEmptyLines", function, __LINE__, L"");
    m._cur_pos = next + 1;
    m._procd_pos = m._cur_pos;
  }
  return m._cur_pos != end;
}

// Back into the parse container where the parse left it for a read or write:
// the recorded states are built anew, each taking the new end of the data.
template <class State>
sc::result resume_parse(State& state) {
  typedef typename State::machine_t M;
  return state.template transit<sc::deep_history<typename M::first_state>>();
}

// Waits for input: issues one read of at most 8192 bytes into the machine's
// read block (kept there rather than in the state, which is built anew at
// every wait), then appends what came and resumes, or stops the machine.
template <class M>
struct data_lack_t : sc::state<data_lack_t<M>, M> {
  typedef sc::state<data_lack_t<M>, M> base;
  typedef M machine_t;
  typedef sc::custom_reaction<io_over_evt> reactions;

  explicit data_lack_t(typename base::my_context ctx) : base(ctx) {
    M& m = this->outermost_context();
    m.wait_io();
    const unsigned room = m.read_room();
    if (room == 0) {
      // The bytes not yet passed on fill the buffer: a head or a line longer
      // than it. Reading on would overwrite bytes still needed.
      WALLE_ERR(M::names::data_lack) << " input buffer full, head too long! ";
      m.stop(make_http_error(head_too_long));
      return;
    }
    m._reader(m._read_block, room, m.handler());
  }

  sc::result react(const io_over_evt& event) {
    M& m = this->outermost_context();
    const bool eof = event.error == boost::asio::error::eof;
    if constexpr (M::is_response) {
      if (eof) m._eof_seen = true;
    }
    if (event.error && !eof) {
      m.stop(event.error);
      return this->discard_event();
    }
    if (event.bytes > 0) {
      m.append_input(m._read_block, event.bytes);
      WALLE_DBG(M::names::data_lack) << M::names::read_len << event.bytes;
      m._active = true;
      return resume_parse(*this);
    }
    if constexpr (M::is_response) {
      if (m._read_to_close) return resume_parse(*this);
      WALLE_ERR(M::names::data_lack) << " read empty data! ";
      m.stop(event.error ? event.error : make_http_error(empty_data));
      return this->discard_event();
    } else {
      if (eof) {
        WALLE_ERR(M::names::data_lack) << " input is  eof! ";
        m.stop(event.error);
        return this->discard_event();
      }
      m._active = true;
      return resume_parse(*this);
    }
  }
};

// Passes parsed bytes on: one write of the prepared block, or of the bytes
// [_procd_pos, _cur_pos); then marks them passed on and resumes.
template <class M>
struct data_proc_t : sc::state<data_proc_t<M>, M> {
  typedef sc::state<data_proc_t<M>, M> base;
  typedef M machine_t;
  typedef sc::custom_reaction<io_over_evt> reactions;

  explicit data_proc_t(typename base::my_context ctx) : base(ctx) {
    M& m = this->outermost_context();
    m.wait_io();
    if (!m._out_block) {
      // The bytes stay in place until the write completes (the machine reads
      // nothing meanwhile), so a range in one piece goes out straight from
      // the buffer; only one that wraps is copied into a block first.
      const auto n = static_cast<unsigned>(m._cur_pos - m._procd_pos);
      if (char* in_place = m.contiguous(m._procd_pos, m._cur_pos)) {
        m._writer(in_place, n, m.handler());
        return;
      }
      m._out_block.reset(new char[n]);
      m.copy_out(m._procd_pos, m._cur_pos, m._out_block.get());
      m._out_len = n;
    }
    m._writer(m._out_block.get(), m._out_len, m.handler());
  }

  sc::result react(const io_over_evt& event) {
    M& m = this->outermost_context();
    if (event.error) {
      m.stop(event.error);
      return this->discard_event();
    }
    m._procd_pos = m._cur_pos;
    m._out_block.reset();
    WALLE_DBG(M::names::data_proc) << M::names::procd_len << event.bytes;
    m._active = true;
    return resume_parse(*this);
  }
};

// One header line: "name:value", blanks and tabs around the value cut. The
// name waits in the machine while the value is read, so a line cut by reads
// anywhere is stored once, whole.
//
// The name is a token right before its colon; the value holds no control
// byte but tab; a line does not go on on the next (an obsolete fold). In a
// response the proxy mends the two forms RFC 9112 5 lets it mend: blanks
// before the colon are taken out, and a fold becomes blanks, in the record
// and in what goes to the client. Anything else stops the machine before
// the head goes on.
template <class M>
struct headline_ana_t : sc::state<headline_ana_t<M>, typename M::header_block, mpl::list<head_key_ana_t<M>>> {
  typedef sc::state<headline_ana_t<M>, typename M::header_block, mpl::list<head_key_ana_t<M>>> base;
  explicit headline_ana_t(typename base::my_context ctx) : base(ctx) {}
};

template <class M>
struct head_key_ana_t : sc::state<head_key_ana_t<M>, headline_ana_t<M>>, atomic_parse<M> {
  typedef sc::state<head_key_ana_t<M>, headline_ana_t<M>> base;
  typedef M machine_t;
  typedef sc::custom_reaction<ana_evt> reactions;

  explicit head_key_ana_t(typename base::my_context ctx) : base(ctx), atomic_parse<M>(this->outermost_context()) {}

  sc::result react(const ana_evt&) {
    std::string& key = this->_machine->_head_key;
    key.clear();
    switch (end_parse_either(this->_pos, this->_end_pos, key, ':', END_LINE)) {
      case 0:
        // What came cannot start a header line: no need to wait for more.
        check_parse(field_name_so_far(key, M::is_response), "field_name_so_far(_key)", M::names::head_key, __LINE__,
                    L"");
        return this->template transit<data_lack_t<M>>();
      case 1: {
        if constexpr (M::is_response) {
          std::size_t blanks = 0;
          while (blanks < key.size() && (key[key.size() - 1 - blanks] == ' ' || key[key.size() - 1 - blanks] == '\t'))
            ++blanks;
          if (blanks > 0 && blanks < key.size()) {
            const pos_t colon = this->_pos - 1;
            this->_machine->drop_input(colon - static_cast<std::ptrdiff_t>(blanks), colon);
            key.resize(key.size() - blanks);
          }
        }
        check_parse(is_token(key), "is_token(_key)", M::names::head_key, __LINE__, L"");
        this->_commit = true;
        return this->template transit<head_value_ana_t<M>>();
      }
      default:
        this->_commit = true;
        // Only the empty line ends the head; a line that is neither a header
        // nor empty would make the rest of the head pass for body bytes.
        check_parse(key.empty(), "end_parse_either(_pos,_end_pos,_key,':',END_LINE)", M::names::head_key, __LINE__,
                    L"");
        if constexpr (M::is_response) {
          return this->forward_event();
        } else {
          return this->template transit<typename M::head_end_state>();
        }
    }
  }
};

template <class M>
struct head_value_ana_t : sc::state<head_value_ana_t<M>, headline_ana_t<M>>, atomic_parse<M> {
  typedef sc::state<head_value_ana_t<M>, headline_ana_t<M>> base;
  typedef M machine_t;
  typedef sc::custom_reaction<ana_evt> reactions;

  explicit head_value_ana_t(typename base::my_context ctx) : base(ctx), atomic_parse<M>(this->outermost_context()) {}

  sc::result react(const ana_evt&) {
    std::string value;
    // The line ends at a line end that the next byte does not fold: that
    // byte has to be there before the line is taken.
    for (;;) {
      if (!end_parse(this->_pos, this->_end_pos, value, END_LINE) || this->_pos == this->_end_pos) {
        check_parse(field_value_ok(value), "field_value_ok(_value)", M::names::head_value, __LINE__, L"");
        return this->template transit<data_lack_t<M>>();
      }
      if (*this->_pos != ' ' && *this->_pos != '\t') break;
      check_parse(M::is_response, "!obs_fold", M::names::head_value, __LINE__, L"");
      *(this->_pos - 2) = ' ';
      *(this->_pos - 1) = ' ';
      value.append("  ");
    }
    check_parse(field_value_ok(value), "field_value_ok(_value)", M::names::head_value, __LINE__, L"");
    this->_commit = true;
    trim_blanks(value);
    M& m = *this->_machine;
    if (value.empty()) {
      check_parse(!framing_header(m._head_key), "!framing_header(_key)", M::names::head_value, __LINE__, L"");
      // An empty Host still counts as a Host line (see request::head_fault).
      if (M::is_response || ::strcasecmp(m._head_key.c_str(), "Host") != 0) {
        return this->template transit<typename M::header_block>();
      }
    }
    header_list& headers = m._result->headers;
    // Room for a usual head at once, rather than growing line by line.
    if (headers.empty()) headers.reserve(16);
    headers.emplace_back(m._head_key, std::move(value));
    return this->template transit<typename M::header_block>();
  }

 private:
  static bool framing_header(const std::string& name) {
    return ::strcasecmp(name.c_str(), "Content-Length") == 0 || ::strcasecmp(name.c_str(), "Transfer-Encoding") == 0;
  }
};

// A body of known length, passed on as it arrives in steps of at most 8196
// bytes (the first together with the head when body bytes came with it):
// what has arrived goes on at once, so a slow origin's bytes are not held
// back and a body cut short reaches the client as far as it came. The
// counters live in the machine.
template <class M>
struct data_parse_t : sc::state<data_parse_t<M>, typename M::parse_state, mpl::list<block_parse_t<M>>>,
                      parse_utls<M, typename M::record_t> {
  typedef sc::state<data_parse_t<M>, typename M::parse_state, mpl::list<block_parse_t<M>>> base;

  explicit data_parse_t(typename base::my_context ctx)
      : base(ctx), parse_utls<M, typename M::record_t>(this->outermost_context()) {
    this->_machine->_block_total = static_cast<unsigned>(this->_result->content_length());
  }
};

template <class M>
struct block_parse_t : sc::state<block_parse_t<M>, data_parse_t<M>>, parse_utls<M, typename M::record_t> {
  typedef sc::state<block_parse_t<M>, data_parse_t<M>> base;
  typedef sc::custom_reaction<ana_evt> reactions;

  explicit block_parse_t(typename base::my_context ctx)
      : base(ctx), parse_utls<M, typename M::record_t>(this->outermost_context()) {}

  sc::result react(const ana_evt&) {
    M& m = *this->_machine;
    if (m.has_unprocd()) {
      // The head still waits to go on: body bytes that arrived with it go
      // in the same write.
      if (m._block_parsed == 0 && !m._out_block) take_step(m);
      return this->template transit<data_proc_t<M>>();
    }
    if (m._block_parsed == m._block_total) return this->template transit<typename M::end_state>();
    if (!take_step(m)) return this->template transit<data_lack_t<M>>();
    return this->template transit<data_proc_t<M>>();
  }

 private:
  // Marks the body bytes at hand parsed, at most one step of them (captured
  // when the exchange is); false when none are at hand.
  bool take_step(M& m) {
    const unsigned left = m._block_total - m._block_parsed;
    const auto here = static_cast<std::size_t>(this->available(this->_cur_pos));
    const unsigned step = static_cast<unsigned>(std::min<std::size_t>(std::min(left, kBlockStep), here));
    if (step == 0) return false;
    m.keep_body(this->_cur_pos, this->_cur_pos + step);
    this->_cur_pos += step;
    m._block_parsed += step;
    WALLE_DBG(M::names::block_parse) << "parse data  len : " << step << " left data len : " << left
                                     << "totalen len :" << m._block_total;
    return true;
  }
};

// A chunked body: size line, data and its line end, again, until the
// zero-size chunk and its trailer lines. Every size line and every line
// end is checked before it goes on. The bytes go on unchanged, framing
// included; the captured copy holds the chunk data alone.
template <class M>
struct chunk_parse : sc::state<chunk_parse<M>, typename M::parse_state, mpl::list<chunk_head_parse<M>>> {
  typedef sc::state<chunk_parse<M>, typename M::parse_state, mpl::list<chunk_head_parse<M>>> base;
  explicit chunk_parse(typename base::my_context ctx) : base(ctx) {}
};

template <class M>
struct chunk_head_parse : sc::state<chunk_head_parse<M>, chunk_parse<M>>, atomic_parse<M> {
  typedef sc::state<chunk_head_parse<M>, chunk_parse<M>> base;
  typedef sc::custom_reaction<ana_evt> reactions;

  explicit chunk_head_parse(typename base::my_context ctx) : base(ctx), atomic_parse<M>(this->outermost_context()) {}

  sc::result react(const ana_evt&) {
    if (this->_machine->has_unprocd()) return this->template transit<data_proc_t<M>>();
    std::string line;
    if (!end_parse(this->_pos, this->_end_pos, line, END_LINE)) return this->template transit<data_lack_t<M>>();
    unsigned size = 0;
    check_parse(read_chunk_size(line, size), "read_chunk_size(line,size)", "http::chunk_head_parse::react", __LINE__,
                L"");
    this->_machine->_chunk_len = size;
    this->_machine->_chunk_transed = 0;
    WALLE_DBG("http::chunk_head_parse::react") << "chunk  data  len: " << size << "string : " << line;
    this->_commit = true;
    if (size == 0) return this->template transit<chunk_trailer_parse<M>>();
    return this->template transit<chunk_data_parse<M>>();
  }
};

template <class M>
struct chunk_data_parse : sc::state<chunk_data_parse<M>, chunk_parse<M>>, atomic_parse<M> {
  typedef sc::state<chunk_data_parse<M>, chunk_parse<M>> base;
  typedef sc::custom_reaction<ana_evt> reactions;

  explicit chunk_data_parse(typename base::my_context ctx) : base(ctx), atomic_parse<M>(this->outermost_context()) {}

  sc::result react(const ana_evt&) {
    const unsigned len = this->_machine->_chunk_len;
    const unsigned transed = this->_machine->_chunk_transed;
    // The bytes of the chunk still to come, its closing line end included.
    const unsigned need = len + 2 - transed;
    const auto avail = static_cast<unsigned>(this->available());
    if (avail < need && avail < walle_base::kReadSize) return this->template transit<data_lack_t<M>>();
    // A chunk not complete yet goes on in a slice of what has arrived.
    const unsigned take = std::min(avail, need);
    // The two bytes after the data close the chunk: CR, then LF.
    for (unsigned at = std::max(transed, len); at < transed + take; ++at) {
      check_parse(*(this->_pos + static_cast<std::ptrdiff_t>(at - transed)) == END_LINE[at - len],
                  "chunk data followed by END_LINE", "http::chunk_data_parse::react", __LINE__, L"");
    }
    const unsigned data_left = transed < len ? len - transed : 0;
    this->_machine->keep_body(this->_pos, this->_pos + std::min(take, data_left));
    this->_pos += take;
    this->_machine->_chunk_transed = transed + take;
    this->_commit = true;
    if (take < need) return this->template transit<data_proc_t<M>>();
    WALLE_DBG("http::chunk_data_parse::react") << "parsed chunk  data  : " << need;
    return this->template transit<chunk_head_parse<M>>();
  }
};

// The trailer after the zero-size chunk: header lines up to an empty line,
// passed on unchanged but for the fields that must not go on
// (trailer_field_dropped, headers.h): the proxy takes those out. A line
// that is not a header line (a fold among them) stops the machine.
template <class M>
struct chunk_trailer_parse : sc::state<chunk_trailer_parse<M>, chunk_parse<M>>, atomic_parse<M> {
  typedef sc::state<chunk_trailer_parse<M>, chunk_parse<M>> base;
  typedef sc::custom_reaction<ana_evt> reactions;

  explicit chunk_trailer_parse(typename base::my_context ctx)
      : base(ctx), atomic_parse<M>(this->outermost_context()) {}

  sc::result react(const ana_evt&) {
    std::string line;
    if (!end_parse(this->_pos, this->_end_pos, line, END_LINE)) return this->template transit<data_lack_t<M>>();
    check_parse(line.empty() || field_line_ok(line), "field_line_ok(line)", "http::chunk_trailer_parse::react",
                __LINE__, L"");
    if (!line.empty()) {
      const std::string_view name = std::string_view(line).substr(0, line.find(':'));
      if (trailer_field_dropped(name, this->_machine->_result->headers)) {
        M& m = *this->_machine;
        // What is pending before the line goes on first (the line is read
        // again after), so that the line is taken out by skipping it.
        if (m._procd_pos != this->_token_start) return this->template transit<data_proc_t<M>>();
        WALLE_DBG("http::chunk_trailer_parse::react") << "trailer dropped : " << name;
        m._procd_pos = this->_pos;
        this->_commit = true;
        return this->template transit<chunk_trailer_parse<M>>();
      }
    }
    this->_commit = true;
    if (!line.empty()) {
      WALLE_DBG("http::chunk_trailer_parse::react") << "trailer : " << line;
      return this->template transit<chunk_trailer_parse<M>>();
    }
    return this->template transit<typename M::end_state>();
  }
};

}  // namespace http
