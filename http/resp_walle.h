// The response machine: reads one HTTP/1.x response through its reader (the
// upstream side, or a cache serving in its place) into an http::response,
// and passes every byte on unchanged through its writer (the client side):
// the head in one write when the body starts, then the body in steps of at
// most 8196 bytes (Content-Length), chunk by chunk with its framing and
// trailer (chunked), or read by read until the upstream closes. Interim
// responses (1xx but 101) are passed on and the final response is read after
// them. When the exchange is captured the body (de-chunked) is kept in the
// record, at most its first 32768 bytes.
//
// States (resp_walle.cpp and walle_states.h), inner states indented:
//   resp_parse (deep history)
//     resp_beg
//     resp_info
//       resp_line_ana: ver_ana, sta_ana, mes_ana
//       resp_header_ana: headline_ana: head_key_ana, head_value_ana
//     resp_interim
//     data_parse: block_parse
//     eof_parse
//     chunk_parse: chunk_head_parse, chunk_data_parse, chunk_trailer_parse
//     resp_end
//   data_lack, data_proc
//
// Ends through its completion as the request machine does (requ_walle.h);
// an upstream that closes too early gives " read empty data! " and its end
// of stream code. One per exchange, started once; I/O thread only.
#pragma once

#include <boost/asio/io_service.hpp>
#include <boost/shared_ptr.hpp>

#include "http/request.h"
#include "http/response.h"
#include "http/walle_machine.h"

namespace http {
namespace resp {

struct resp_parse;
struct resp_beg;
struct resp_header_ana;
struct resp_end;

class resp_walle : public walle_machine<resp_walle, response, resp_parse> {
 public:
  typedef resp_parse parse_state;
  typedef resp_beg first_state;
  typedef resp_header_ana header_block;
  typedef resp_end end_state;
  static constexpr bool is_response = true;
  struct names {
    static constexpr const char* data_lack = "http::resp::data_lack::react";
    static constexpr const char* data_proc = "http::resp::data_proc::react";
    static constexpr const char* head_key = "http::resp::head_key_ana::react";
    static constexpr const char* head_value = "http::resp::head_value_ana::react";
    static constexpr const char* block_parse = "http::resp::block_parse::react";
    static constexpr const char* read_len = "read response data len : ";
    static constexpr const char* procd_len = " procd respnse data len: ";
  };

  explicit resp_walle(boost::asio::io_service& io);
  ~resp_walle();

  // Starts parsing into `resp`: reads through `reader`, writes through
  // `writer`, keeps the body when `unit` says the exchange is captured (the
  // record's body exists from here on then, even for a response without
  // one), and calls `completion` once when it ends. `requ` is the request
  // being answered: a HEAD request gets a response without body whatever
  // its head announces; null counts as any other method. Returns when the
  // first read is issued; nothing thrown leaves it.
  void start(io_function reader, io_function writer, boost::shared_ptr<response> resp,
             completion_function completion, boost::shared_ptr<catch_unit> unit,
             boost::shared_ptr<const request> requ = boost::shared_ptr<const request>());

  // True when the request being answered was HEAD.
  bool answers_head() const { return _answers_head; }

 private:
  bool _answers_head = false;
};

}  // namespace resp
}  // namespace http
