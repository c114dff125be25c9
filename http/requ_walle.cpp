#include "http/requ_walle.h"

#include <algorithm>
#include <boost/statechart/custom_reaction.hpp>
#include <cstring>

#include "http/walle_states.h"

namespace http {
namespace requ {

typedef data_lack_t<requ_walle> data_lack;
typedef data_proc_t<requ_walle> data_proc;
typedef headline_ana_t<requ_walle> headline_ana;
typedef data_parse_t<requ_walle> data_parse;
typedef parse_utls<requ_walle, request> requ_parse_utls;

struct requ_info_parser;
struct req_line_ana;
struct method_ana;
struct uri_ana;
struct ver_ana;

struct requ_parse : sc::state<requ_parse, requ_walle, requ_beg, sc::has_deep_history> {
  explicit requ_parse(my_context ctx) : my_base(ctx) {}
};

// Empty lines before the request line are passed over (RFC 9112 2.2): a
// client may end a previous body with one too many (skip_empty_lines).
struct requ_beg : sc::state<requ_beg, requ_parse>, requ_parse_utls {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit requ_beg(my_context ctx) : my_base(ctx), requ_parse_utls(outermost_context()) {}
  sc::result react(const ana_evt&) {
    // Nothing before the request is passed on.
    if (!skip_empty_lines(*_machine, _end_pos, "empty line before the request line", "http::requ::requ_beg::react")) {
      return transit<data_lack>();
    }
    return transit<requ_info_parser>();
  }
};

struct requ_info_parser : sc::state<requ_info_parser, requ_parse, req_line_ana> {
  explicit requ_info_parser(my_context ctx) : my_base(ctx) {}
};

struct req_line_ana : sc::state<req_line_ana, requ_info_parser, method_ana> {
  explicit req_line_ana(my_context ctx) : my_base(ctx) {}
};

// The tokens of the request line (RFC 9112 3): a method token, one blank, a
// target of visible bytes, one blank, HTTP/1.x, CRLF. Each is read again
// from its start after a read that cut it; what already cannot be right is
// refused without waiting for more.
struct method_ana : sc::state<method_ana, req_line_ana>, atomic_parse<requ_walle> {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit method_ana(my_context ctx) : my_base(ctx), atomic_parse<requ_walle>(outermost_context()) {}
  sc::result react(const ana_evt&) {
    std::string& method = _machine->_result->method;
    method.clear();
    const int found = end_parse_either(_pos, _end_pos, method, BLANK, END_LINE);
    check_parse(found == 0 ? method.empty() || is_token(method) : is_token(method), "is_token(_result->method)",
                "http::requ::method_ana::react", __LINE__, L"");
    if (found == 0) return transit<data_lack>();
    check_parse(found == 1, "end_parse(_cur_pos,_end_pos,_result->method,BLANK)", "http::requ::method_ana::react",
                __LINE__, L"");
    _commit = true;
    return transit<uri_ana>();
  }
};

// A byte a request target may hold: anything visible, and bytes from 0x80
// up (some clients send UTF-8 paths unescaped).
inline bool is_target_byte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u > 0x20 && u != 0x7f;
}

struct uri_ana : sc::state<uri_ana, req_line_ana>, atomic_parse<requ_walle> {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit uri_ana(my_context ctx) : my_base(ctx), atomic_parse<requ_walle>(outermost_context()) {}
  sc::result react(const ana_evt&) {
    std::string& uri = _machine->_result->uri;
    uri.clear();
    const int found = end_parse_either(_pos, _end_pos, uri, BLANK, END_LINE);
    check_parse(std::all_of(uri.begin(), uri.end(), is_target_byte) && (found == 0 || !uri.empty()),
                "is_target(_result->uri)", "http::requ::uri_ana::react", __LINE__, L"");
    if (found == 0) return transit<data_lack>();
    check_parse(found == 1, "end_parse(_cur_pos,_end_pos,_result->uri,BLANK)", "http::requ::uri_ana::react", __LINE__,
                L"");
    _commit = true;
    return transit<ver_ana>();
  }
};

struct ver_ana : sc::state<ver_ana, req_line_ana>, atomic_parse<requ_walle> {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit ver_ana(my_context ctx) : my_base(ctx), atomic_parse<requ_walle>(outermost_context()) {}
  sc::result react(const ana_evt&) {
    std::string& version = _machine->_result->version;
    version.clear();
    const bool found = end_parse(_pos, _end_pos, version, END_LINE);
    check_parse(version_matches(version, "HTTP/1.#", !found), "version_matches(_result->version)",
                "http::requ::ver_ana::react", __LINE__, L"");
    if (!found) return transit<data_lack>();
    _commit = true;
    return transit<req_header_ana>();
  }
};

struct req_header_ana : sc::state<req_header_ana, requ_info_parser, mpl::list<headline_ana>> {
  explicit req_header_ana(my_context ctx) : my_base(ctx) {}
};

// The head is complete: its rewritten form goes out first, then the capture
// strategy is asked and the body, if any, is read.
struct requ_info_end : sc::state<requ_info_end, requ_info_parser>, requ_parse_utls {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit requ_info_end(my_context ctx) : my_base(ctx), requ_parse_utls(outermost_context()) {}
  sc::result react(const ana_evt&) {
    if (_machine->has_unprocd()) {
      // A tunnel would carry bytes the proxy cannot read to a server that
      // no strategy judged: the proxy carries plain HTTP only.
      if (_result->method == "CONNECT") {
        WALLE_ERR("http::requ::requ_info_end::react") << " refused: CONNECT " << _result->uri;
        _machine->stop(make_http_error(not_carried));
        return discard_event();
      }
      // Nothing goes upstream of a request that cannot be framed or sent
      // on: its head is judged whole first, its length included.
      if (const char* fault = _result->head_fault()) {
        WALLE_ERR("http::requ::requ_info_end::react") << " refused: " << fault;
        check_parse(false, "request::head_fault()", "http::requ::requ_info_end::react", __LINE__, L"");
      }
      if (!_result->is_chunked()) _result->content_length();
      _result->host_from_target();
      _result->make_keys();
      _machine->make_head_block();
      return transit<data_proc>();
    }
    if (_machine->_catch_unit) _machine->_catch_unit->cacu_need(_result);
    WALLE_DBG("http::requ::requ_info_end::react") << "request md5:" << _result->md5;
    WALLE_DBG("http::requ::requ_info_end::react") << "request shared md5 :" << _result->shared_md5;
    WALLE_DBG("http::requ::requ_info_end::react") << "request uri:" << _result->uri;
    if (_result->is_chunked()) {
      WALLE_DBG("http::requ::requ_info_end::react") << " begin request chunk data parse ";
      return transit<chunk_parse<requ_walle>>();
    }
    if (_result->content_length() != 0) {
      WALLE_DBG("http::requ::requ_info_end::react") << " begin request data parse ";
      return transit<data_parse>();
    }
    WALLE_DBG("http::requ::requ_info_end::react") << " no data parse ";
    return transit<requ_end>();
  }
};

struct requ_end : sc::state<requ_end, requ_parse> {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit requ_end(my_context ctx) : my_base(ctx) {}
  sc::result react(const ana_evt&) {
    requ_walle& m = outermost_context();
    if (m.has_unprocd()) return transit<data_proc>();
    m._finished = true;
    m.stop(success_code());
    WALLE_DBG("http::requ::requ_end::react") << " parse request  finish! ";
    return terminate();
  }
};

requ_walle::requ_walle(boost::asio::io_service& io) : walle_machine(io) {}

requ_walle::~requ_walle() = default;

void requ_walle::start(io_function reader, io_function writer, boost::shared_ptr<request> requ,
                       completion_function completion, boost::shared_ptr<catch_unit> unit) {
  take(std::move(reader), std::move(writer), std::move(completion));
  WALLE_DBG("http::requ::requ_walle::start") << " request  parse  start ...............";
  _catch_unit = std::move(unit);
  _result = std::move(requ);
  _cur_pos = end_mark();
  run();
}

void requ_walle::make_head_block() {
  const std::string head = _result->write_head();
  _out_block.reset(new char[head.size()]);
  std::memcpy(_out_block.get(), head.data(), head.size());
  _out_len = static_cast<unsigned>(head.size());
}

}  // namespace requ
}  // namespace http
