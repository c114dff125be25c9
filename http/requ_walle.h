// The request machine: reads one client request through its reader into an
// http::request, and passes it on through its writer while it parses: the
// head rewritten (request::write_head), then the body as it arrives, in
// steps of at most 8196 bytes, or chunk by chunk with its framing. When the
// exchange is captured, the body (de-chunked) is kept in the record, at most
// its first 32768 bytes.
//
// States (requ_walle.cpp and walle_states.h), inner states indented:
//   requ_parse (deep history)
//     requ_beg
//     requ_info_parser
//       req_line_ana: method_ana, uri_ana, ver_ana
//       req_header_ana: headline_ana: head_key_ana, head_value_ana
//       requ_info_end
//     data_parse: block_parse         (Content-Length)
//     chunk_parse: chunk_head_parse, chunk_data_parse, chunk_trailer_parse
//     requ_end
//   data_lack, data_proc
//
// The machine ends through its completion: a value-0 code when the request
// is complete; the channel's error for a failed read or write or the
// client's end of stream (" input is  eof! "); parse_failed of http_error
// for a request that breaks the protocol; head_too_long when a head line
// does not fit the input buffer; not_carried for a CONNECT, which is never
// passed on. Every token is read again after a read that
// cut it, so the result does not depend on how the reads cut the bytes.
//
// One per exchange, started once; runs on the proxy's I/O thread only. The
// reader, writer and completion must stay callable while the machine lives,
// and the machine must outlive its outstanding read or write (the handler
// refers to it). The completion should post what follows rather than
// destroy the machine: it may run inside the machine's own processing.
#pragma once

#include <boost/asio/io_service.hpp>
#include <boost/shared_ptr.hpp>

#include "http/request.h"
#include "http/walle_machine.h"

namespace http {
namespace requ {

struct requ_parse;
struct requ_beg;
struct req_header_ana;
struct requ_info_end;
struct requ_end;

class requ_walle : public walle_machine<requ_walle, request, requ_parse> {
 public:
  typedef requ_parse parse_state;
  typedef requ_beg first_state;
  typedef req_header_ana header_block;
  typedef requ_info_end head_end_state;
  typedef requ_end end_state;
  static constexpr bool is_response = false;
  struct names {
    static constexpr const char* data_lack = "http::requ::data_lack::react";
    static constexpr const char* data_proc = "http::requ::data_proc::react";
    static constexpr const char* head_key = "http::requ::head_key_ana::react";
    static constexpr const char* head_value = "http::requ::head_value_ana::react";
    static constexpr const char* block_parse = "http::requ::block_parse::react";
    static constexpr const char* read_len = " read request data len: ";
    static constexpr const char* procd_len = " procd request data len: ";
  };

  explicit requ_walle(boost::asio::io_service& io);
  ~requ_walle();

  // Starts parsing into `requ`: reads through `reader` (the client side),
  // writes through `writer` (towards the upstream side), asks `unit` whether
  // to capture once the head is complete, and calls `completion` once when
  // it ends. Returns when the first read is issued; nothing thrown leaves it.
  void start(io_function reader, io_function writer, boost::shared_ptr<request> requ,
             completion_function completion, boost::shared_ptr<catch_unit> unit);

  // Prepares the rewritten head as the next block to write.
  void make_head_block();
};

}  // namespace requ
}  // namespace http
