// The libcurl accessor: owns one easy handle for its whole life, so the
// cookies and the open connections of one transfer serve the next. Every
// operation starts from the handle's defaults (no option of one operation
// stays in force for the next), fetches only http and https, and turns the
// accessor's cookie file, user agent, referer and cookie text into options.
//
// Trace texts (acs_result::msg): "url:" and the URL (its password values
// emptied), then "curl code : <code>" after a transport failure or
// "net code : <status>" after a reply other than 200. The outcome's
// failure names the address tried (without its query) and why: libcurl's
// code, its words and the kind they tell (refused, timed out...), or the
// HTTP status.
//
// Set-up failures of libcurl raise orvia::sys_err; an over-long upload
// stream raises orvia::remote_err. Not copyable; one thread at a time.
#pragma once

#include <curl/curl.h>

#include <string>

#include "cloud/download_observer.h"
#include "cloud/remote_accessor.h"

namespace orvia {

class __attribute__((visibility("default"))) curl_accessor : public remote_accessor {
 public:
  // The most bytes the stream POST sends: 3 MiB.
  static constexpr std::size_t kMaxStreamBytes = 3145728;

  // `ob` may be null; it must outlive the accessor. Raises sys_err "Failed to
  // create CURL connection\n" when libcurl gives no handle.
  explicit curl_accessor(download_observer* ob = nullptr);
  ~curl_accessor() override;
  curl_accessor(const curl_accessor&) = delete;
  curl_accessor& operator=(const curl_accessor&) = delete;

  // Follows up to 10 redirects (one more fails with
  // CURLE_TOO_MANY_REDIRECTS). With an observer, counts body bytes into `received`
  // and stores the "Content-Length: " header value in `_total_size`, and
  // stops when the observer is cancelled. When a
  // log is given it writes the status at debug level.
  acs_result get(const char* url, std::ostream& out, xlogger_holder* log, int timeout_s) override;
  acs_result post(const char* url, const char* postname, const char* filename, std::ostream& out,
                  xlogger_holder* log = nullptr, int timeout_s = 10) override;
  acs_result post(const char* url, const char* postname, std::istream& in, std::ostream& out,
                  xlogger_holder* log = nullptr, int timeout_s = 10) override;
  // A URL-encoded form POST of the ready-made `fields`, following up to 10
  // redirects as the GET does; a status of 400 or
  // more fails inside libcurl (code CURLE_HTTP_RETURNED_ERROR). The log is
  // not written.
  virtual acs_result post(const char* url, const char* fields, std::ostream& out, xlogger_holder* log,
                          int timeout_s);

  // Ends every transfer of the process, those under way within about a
  // second and those to come at once, failed with libcurl's
  // CURLE_ABORTED_BY_CALLBACK: for a program that is stopping and must not
  // wait for a server that does not answer. There is no way back.
  // Thread-safe.
  static void abort_all_transfers();

  // Stores the cookie file (read and written by libcurl) unless `path` is
  // empty; answers whether it stored it.
  bool set_cookie_file(const std::string& path);
  bool set_cookie_str(const std::string& cookies);
  bool set_user_agent(const std::string& agent);
  bool set_referer(const std::string& referer);
  // "name=value;" for each cookie the handle held after the last completed
  // transfer.
  std::string get_cookies() const { return _cookies; }

 private:
  struct writer_target;
  static size_t curl_writer(char* data, size_t size, size_t count, void* out);
  static size_t ob_curl_writer(char* data, size_t size, size_t count, void* target);
  static size_t get_total_size(char* line, size_t size, size_t count, void* total_size);
  static int cancel_check(void* ob, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  // Resets the handle to its defaults and sets what every operation shares.
  void start_operation(const char* function);
  void set_member_options(const char* function);
  // Sets the options the two multipart POSTs share, after the form.
  void set_upload_options(const char* url, int timeout_s, std::ostream& out, const char* function);
  // Runs the transfer and fills `result` by the outcome rules.
  void perform(acs_result& result, xlogger_holder* log, const char* function);
  // Records a libcurl failure of the operation in `result`.
  void fail_with(acs_result& result, CURLcode code);
  void dump_curl_cookies();

  download_observer* _ob;
  CURL* _handle;
  std::string _cookie_file;
  std::string _cookie_str;
  std::string _user_agent;
  std::string _referer;
  std::string _cookies;
  char _error_words[CURL_ERROR_SIZE] = {};  // libcurl's words on the last failure
};

}  // namespace orvia
