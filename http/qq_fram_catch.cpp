/*
 * Picks out the game's CGI calls and stores both bodies of each exchange as files. cacu_need makes
 * the choice from the request alone, and proc_catch asks it again before it derives the file name,
 * undoes gzip and writes the response and then the request.
 */
#include "http/qq_fram_catch.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <cctype>

#include "platform/atomic_file.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace http {

namespace {

bool safe_name_byte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // The range test keeps isalnum to ASCII whatever the locale, and the unsigned cast above keeps
  // its argument valid for bytes from 0x80 up.
  return u < 0x80 && (std::isalnum(u) || c == '_' || c == '-' || c == '=' || c == '+' || c == '%' || c == ',');
}

// Replaces the file whole (a reader never sees half of it); a file that
// cannot be written is logged and left as it was.
void write_file(const std::wstring& path, const char* data, std::size_t size) {
  const std::string native = platform::native_path(path);
  try {
    platform::replace_file(native, std::string_view(data, size), platform::file_access::user_and_others);
  } catch (const std::exception& e) {
    XLOG_ERR(log_ins(log_def::data_log)) << "cannot write " << native << ": " << e.what();
  }
}

}  // namespace

qq_fram_catch::qq_fram_catch(std::wstring dir) : catch_dir(std::move(dir)) {}

bool qq_fram_catch::cacu_need(boost::shared_ptr<request> requ) {
  const std::string host = requ->get_header("HOST");
  const std::string uri = requ->uri;
  const std::string game_host = platform::setting("farm_game_host");
  // An empty setting has to be ruled out first, since every host contains the empty string;
  // without this test all hosts would match.
  if (!game_host.empty() && boost::algorithm::contains(host, game_host) &&
      boost::algorithm::contains(uri, "/cgi-bin/")) {
    if (requ->method != "POST") return false;
    XLOG_AT_NAMED(log_ins(log_def::data_log), orvia::log_info, "http::qq_fram_catch::cacu_need")
        << "catch data: " << uri;
    return true;
  }
  return false;
}

// For example, "/cgi-bin/a?b=1" becomes "_cgi-bin_a_b=1".
std::string qq_fram_catch::file_name_for(const std::string& uri) {
  std::string name = uri;
  for (const char* from : {".", "/", ":", "?", "&"}) boost::algorithm::replace_all(name, from, "_");
  for (char& c : name) {
    if (!safe_name_byte(c)) c = '_';
  }
  // The name is pure ASCII by now, so the cut cannot split a character.
  if (name.size() > kMaxNameBytes) name.resize(kMaxNameBytes);
  return name;
}

std::string qq_fram_catch::gunzip(const char* data, std::size_t size) {
  namespace io = boost::iostreams;
  io::filtering_istream in;
  in.push(io::gzip_decompressor(15, 4096));
  // The source must be pushed last: it completes the chain, and nothing can be read before that.
  in.push(io::array_source(data, size));
  // A decompressor error otherwise only sets badbit; it must be told apart
  // from the end of a whole stream.
  in.exceptions(std::ios::badbit);
  std::string text;
  char block[4096];
  try {
    while (text.size() < kMaxInflated) {
      // The request shrinks to the room left, so text never grows beyond kMaxInflated.
      in.read(block, static_cast<std::streamsize>(std::min(sizeof block, kMaxInflated - text.size())));
      const std::streamsize got = in.gcount();
      if (got > 0) text.append(block, static_cast<std::size_t>(got));
      // A short read at the end of the stream sets eofbit and failbit, which do not throw here;
      // the loop ends after the last bytes were appended.
      if (!in) break;
    }
  } catch (const std::exception& e) {
    // A body cut short (the capture keeps at most its first 32768 bytes)
    // still gives what came before the cut.
    if (text.empty()) throw;
    XLOG_ERR(log_ins(log_def::data_log)) << "gzip body cut short: " << e.what() << ", kept " << text.size();
  }
  return text;
}

void qq_fram_catch::proc_catch(boost::shared_ptr<request> requ, boost::shared_ptr<response> resp) {
  // This repeats the test instead of relying on the caller, so a wanted exchange logs its "catch
  // data" line again here.
  if (!cacu_need(requ)) {
    XLOG_AT_NAMED(log_ins(log_def::data_log), orvia::log_error, "http::qq_fram_catch::proc_catch")
        << "catch data: " << requ->uri;
    return;
  }
  const std::wstring name = platform::utf8_to_wide(file_name_for(requ->uri));
  std::string text;
  if (resp->body) {
    if (boost::algorithm::contains(resp->get_header("content-encoding"), "gzip")) {
      // Runs before either file is written, so an error thrown here leaves the files of an earlier
      // capture untouched.
      text = gunzip(resp->body->data(), resp->body->size());
    } else {
      text.assign(resp->body->data(), resp->body->size());
    }
  }
  write_file(catch_dir + L"/" + name + L".resp", text.data(), text.size());
  if (requ->body) {
    write_file(catch_dir + L"/" + name + L".requ", requ->body->data(), requ->body->size());
  } else {
    // An absent request body still writes an empty file; otherwise the one from an earlier capture
    // would stay beside the new response.
    write_file(catch_dir + L"/" + name + L".requ", nullptr, 0);
  }
}

}  // namespace http
