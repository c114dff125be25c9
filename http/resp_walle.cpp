#include "http/resp_walle.h"

#include <algorithm>
#include <boost/statechart/custom_reaction.hpp>
#include <string>

#include "http/walle_states.h"

namespace http {
namespace resp {

typedef data_lack_t<resp_walle> data_lack;
typedef data_proc_t<resp_walle> data_proc;
typedef headline_ana_t<resp_walle> headline_ana;
typedef data_parse_t<resp_walle> data_parse;
typedef parse_utls<resp_walle, response> resp_parse_utls;

struct resp_info;
struct resp_line_ana;
struct ver_ana;
struct sta_ana;
struct mes_ana;
struct resp_interim;
struct eof_parse;

struct resp_parse : sc::state<resp_parse, resp_walle, resp_beg, sc::has_deep_history> {
  explicit resp_parse(my_context ctx) : my_base(ctx) {}
};

// Empty lines before the status line are passed over, as before a request
// line: a server may send one after an interim response.
struct resp_beg : sc::state<resp_beg, resp_parse>, resp_parse_utls {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit resp_beg(my_context ctx) : my_base(ctx), resp_parse_utls(outermost_context()) {}
  sc::result react(const ana_evt&) {
    if (!skip_empty_lines(*_machine, _end_pos, "empty line before the status line", "http::resp::resp_beg::react")) {
      return transit<data_lack>();
    }
    return transit<resp_info>();
  }
};

// The head. The empty line that ends it reaches this state's reaction, which
// chooses how the body is read.
struct resp_info : sc::state<resp_info, resp_parse, resp_line_ana>, resp_parse_utls {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit resp_info(my_context ctx) : my_base(ctx), resp_parse_utls(outermost_context()) {}
  sc::result react(const ana_evt&) {
    // Whatever the status: the client would drop the field the option
    // names and read the reply otherwise than the proxy did.
    if (connection_names_framing(_result->headers)) {
      WALLE_ERR("http::resp::resp_info::react") << " refused: Connection names a framing or routing field";
      check_parse(false, "!connection_names_framing(headers)", "http::resp::resp_info::react", __LINE__, L"");
    }
    const int status = _result->status;
    if (status >= 100 && status <= 199 && status != 101) {
      WALLE_DBG("http::resp::resp_info::react") << " interim response: " << status;
      return transit<resp_interim>();
    }
    if (!_machine->answers_head()) {
      // Where the body ends must be clear before the head goes on.
      if (const char* fault = _result->framing_fault()) {
        WALLE_ERR("http::resp::resp_info::react") << " refused: " << fault;
        check_parse(false, "response::framing_fault()", "http::resp::resp_info::react", __LINE__, L"");
      }
    }
    _result->framed_cleanly = unambiguous_framing(_result->headers);
    if (_machine->answers_head() || _result->content_length() == 0) {
      WALLE_DBG("http::resp::resp_info::react") << " no data parse ";
      return transit<resp_end>();
    }
    if (_result->is_chunked()) {
      WALLE_DBG("http::resp::resp_info::react") << " parse chunk data";
      return transit<chunk_parse<resp_walle>>();
    }
    const int length = _result->content_length();
    if (length == -1) {
      WALLE_DBG("http::resp::resp_info::react") << " parse eof data";
      return transit<eof_parse>();
    }
    WALLE_DBG("http::resp::resp_info::react") << " parse block data  len: " << length;
    return transit<data_parse>();
  }
};

struct resp_line_ana : sc::state<resp_line_ana, resp_info, ver_ana> {
  explicit resp_line_ana(my_context ctx) : my_base(ctx) {}
};

// The status line (RFC 9112 4): HTTP/x.y, one blank, three digits, then a
// blank and a reason of field bytes (or the line end right after the code,
// which some servers send). What already cannot be right is refused without
// waiting for more.
struct ver_ana : sc::state<ver_ana, resp_line_ana>, atomic_parse<resp_walle> {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit ver_ana(my_context ctx) : my_base(ctx), atomic_parse<resp_walle>(outermost_context()) {}
  sc::result react(const ana_evt&) {
    std::string& version = _machine->_result->version;
    version.clear();
    const bool found = end_parse(_pos, _end_pos, version, BLANK);
    check_parse(version_matches(version, "HTTP/#.#", !found), "version_matches(_result->version)",
                "http::resp::ver_ana::react", __LINE__, L"");
    if (!found) return transit<data_lack>();
    _commit = true;
    return transit<sta_ana>();
  }
};

struct sta_ana : sc::state<sta_ana, resp_line_ana>, atomic_parse<resp_walle> {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit sta_ana(my_context ctx) : my_base(ctx), atomic_parse<resp_walle>(outermost_context()) {}
  sc::result react(const ana_evt&) {
    std::string status;
    const int found = end_parse_either(_pos, _end_pos, status, BLANK, END_LINE);
    const bool digits =
        status.size() <= 3 && std::all_of(status.begin(), status.end(), [](char c) { return c >= '0' && c <= '9'; });
    check_parse(digits && (found == 0 || (status.size() == 3 && status[0] != '0')), "status of three digits",
                "http::resp::sta_ana::react", __LINE__, L"");
    if (found == 0) return transit<data_lack>();
    _commit = true;
    _machine->_result->status = std::stoi(status);
    // A status line that ends after the code has no reason phrase.
    if (found == 2) return transit<resp_header_ana>();
    return transit<mes_ana>();
  }
};

struct mes_ana : sc::state<mes_ana, resp_line_ana>, atomic_parse<resp_walle> {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit mes_ana(my_context ctx) : my_base(ctx), atomic_parse<resp_walle>(outermost_context()) {}
  sc::result react(const ana_evt&) {
    std::string& message = _machine->_result->message;
    message.clear();
    const bool found = end_parse(_pos, _end_pos, message, END_LINE);
    check_parse(field_value_ok(message), "field_value_ok(_result->message)", "http::resp::mes_ana::react", __LINE__,
                L"");
    if (!found) return transit<data_lack>();
    _commit = true;
    return transit<resp_header_ana>();
  }
};

struct resp_header_ana : sc::state<resp_header_ana, resp_info, mpl::list<headline_ana>> {
  explicit resp_header_ana(my_context ctx) : my_base(ctx) {}
};

// An interim response: its head goes on to the client, then the record is
// cleared and the final response is read.
struct resp_interim : sc::state<resp_interim, resp_parse>, resp_parse_utls {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit resp_interim(my_context ctx) : my_base(ctx), resp_parse_utls(outermost_context()) {}
  sc::result react(const ana_evt&) {
    if (_machine->has_unprocd()) return transit<data_proc>();
    _result->clear_head();
    return transit<resp_beg>();
  }
};

// A body that runs until the upstream closes: passed on read by read.
struct eof_parse : sc::state<eof_parse, resp_parse>, resp_parse_utls {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit eof_parse(my_context ctx) : my_base(ctx), resp_parse_utls(outermost_context()) {}
  sc::result react(const ana_evt&) {
    _machine->_read_to_close = true;
    if (_machine->has_unprocd()) return transit<data_proc>();
    const std::ptrdiff_t n = available(_cur_pos);
    if (n == 0) {
      if (_machine->_eof_seen) return transit<resp_end>();
      return transit<data_lack>();
    }
    _machine->keep_body(_cur_pos, _cur_pos + n);
    _cur_pos += n;
    WALLE_DBG("http::resp::eof_parse::react") << "parse data  len : " << n;
    return transit<data_proc>();
  }
};

struct resp_end : sc::state<resp_end, resp_parse> {
  typedef sc::custom_reaction<ana_evt> reactions;
  explicit resp_end(my_context ctx) : my_base(ctx) {}
  sc::result react(const ana_evt&) {
    resp_walle& m = outermost_context();
    if (m.has_unprocd()) return transit<data_proc>();
    m._finished = true;
    m.stop(success_code());
    return terminate();
  }
};

resp_walle::resp_walle(boost::asio::io_service& io) : walle_machine(io) {}

resp_walle::~resp_walle() = default;

void resp_walle::start(io_function reader, io_function writer, boost::shared_ptr<response> resp,
                       completion_function completion, boost::shared_ptr<catch_unit> unit,
                       boost::shared_ptr<const request> requ) {
  take(std::move(reader), std::move(writer), std::move(completion));
  WALLE_DBG("http::resp::resp_walle::start") << "pase response start ...............";
  _result = std::move(resp);
  _catch_unit = std::move(unit);
  _answers_head = requ && requ->method == "HEAD";
  if (_catch_unit && _catch_unit->need) _result->body.reset(new fix_buf_t);
  run();
}

}  // namespace resp
}  // namespace http
