// The capture strategy for the farm game's CGI calls: wants every POST to a
// host that contains the game host's name (the setting "farm_game_host")
// whose target contains "/cgi-bin/", and writes each such exchange to two
// files in its folder, named after the target, each written whole to a
// temporary file and renamed over the old one (platform::replace_file):
//   <name>.resp  the response body, gzip undone when Content-Encoding says so
//   <name>.requ  the request body
// A file that cannot be written is logged ("cannot write " and its path).
// The name is the target with ".", "/", ":", "?" and "&" turned into "_";
// any other byte outside letters, digits, "_", "-", "=", "+", "%" and ","
// becomes "_" too, and the name is cut to 200 bytes, so it always stays one
// file inside the folder. A later capture of the same target replaces both.
//
// Decompressed output is capped at kMaxInflated bytes; a compressed body that
// was cut short writes what could be decompressed; one that is not gzip at
// all throws the decompressor's error and writes nothing.
//
// Called on the proxy's I/O thread only; keeps no state between calls.
#pragma once

#include <string>

#include "http/catch_stg.h"

namespace http {

class qq_fram_catch : public catch_stg {
 public:
  static constexpr std::size_t kMaxNameBytes = 200;
  static constexpr std::size_t kMaxInflated = 4 * 1024 * 1024;

  // `catch_dir` is the folder the files go to (it must exist).
  explicit qq_fram_catch(std::wstring catch_dir);

  bool cacu_need(boost::shared_ptr<request> requ) override;
  void proc_catch(boost::shared_ptr<request> requ, boost::shared_ptr<response> resp) override;

  // The file name (without extension) for a request target.
  static std::string file_name_for(const std::string& uri);
  // Undoes gzip over `data`, at most kMaxInflated bytes. Throws
  // boost::iostreams::gzip_error or zlib_error when nothing could be read.
  static std::string gunzip(const char* data, std::size_t size);

  std::wstring catch_dir;
};

}  // namespace http
