#include "cloud/curl_accessor.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include "cloud/url_privacy.h"
#include "common/check.h"
#include "platform/context/context.h"
#include "platform/context/xlogger.h"

namespace orvia {

// Every libcurl set-up call is verified; a failure raises sys_err with the
// call as written here and the designed function name ("...::get" for the
// GET, "...::post" for every POST), held in the variable `function`.
#define CURL_SETUP(expr) \
  ::orvia::check_expected((expr), CURLE_OK, ::orvia::sys_err(), #expr, function, __LINE__)

namespace {

constexpr const char* kGetFunction = "orvia::curl_accessor::get";
constexpr const char* kPostFunction = "orvia::curl_accessor::post";
// A server that redirects to itself would otherwise be asked for ever.
constexpr long kMaxRedirects = 10;

// Present in the process-wide map once abort_all_transfers was called; never
// removed. The accessor is compiled into several libraries of one process:
// the map is the one place they all see.
const wchar_t kAbortAllKey[] = L"abort_all_transfers";

bool all_aborted() { return context::has(kAbortAllKey); }

// libcurl's global state is set up once per process, before the first handle.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct mime_deleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using mime_ptr = std::unique_ptr<curl_mime, mime_deleter>;

}  // namespace

// What the GET's write callback writes to: the caller's stream and the
// observer to count into (may be null).
struct curl_accessor::writer_target {
  download_observer* ob;
  std::ostream* out;
};

curl_accessor::curl_accessor(download_observer* ob) : _ob(ob), _handle(nullptr) {
  global_init_once();
  _handle = CHECK_NOT_FAIL(curl_easy_init(), nullptr, sys_err(L"Failed to create CURL connection\n"));
}

curl_accessor::~curl_accessor() { curl_easy_cleanup(_handle); }

bool curl_accessor::set_cookie_file(const std::string& path) {
  if (path.empty()) return false;
  _cookie_file = path;
  return true;
}

bool curl_accessor::set_cookie_str(const std::string& cookies) {
  _cookie_str = cookies;
  return true;
}

bool curl_accessor::set_user_agent(const std::string& agent) {
  _user_agent = agent;
  return true;
}

bool curl_accessor::set_referer(const std::string& referer) {
  _referer = referer;
  return true;
}

// curl_easy_reset drops every option but keeps what the design relies on:
// the open connections, the DNS cache and the cookies. Options of the last
// operation (a form, a header callback, fail-on-error, a pointer to fields
// that no longer exist) therefore never reach the next one.
void curl_accessor::start_operation(const char* function) {
  curl_easy_reset(_handle);
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_NOSIGNAL, 1L));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_PROTOCOLS_STR, "http,https"));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  // A cookie line that holds no cookie switches the cookie engine on (once;
  // it stays on through resets), so cookies live between transfers even
  // without a cookie file.
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_COOKIELIST, ""));
  // Every transfer can be ended: by its observer's cancel flag, and by
  // abort_all_transfers.
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_XFERINFOFUNCTION, cancel_check));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_XFERINFODATA, _ob));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_NOPROGRESS, 0L));
  _error_words[0] = '\0';
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_ERRORBUFFER, _error_words));
}

void curl_accessor::abort_all_transfers() {
  static const bool aborted = true;
  context::set(kAbortAllKey, &aborted);
}

void curl_accessor::set_member_options(const char* function) {
  if (!_cookie_file.empty()) {
    // The file is read line by line into the cookie engine rather than
    // through CURLOPT_COOKIEFILE, whose queue of files a reset would leak.
    std::ifstream file(_cookie_file);
    for (std::string line; std::getline(file, line);)
      if (!line.empty()) CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_COOKIELIST, line.c_str()));
    CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_COOKIEJAR, _cookie_file.c_str()));
  }
  if (!_user_agent.empty()) CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_USERAGENT, _user_agent.c_str()));
  if (!_referer.empty()) CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_REFERER, _referer.c_str()));
  if (!_cookie_str.empty()) CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_COOKIE, _cookie_str.c_str()));
}

acs_result curl_accessor::get(const char* url, std::ostream& out, xlogger_holder* log, int timeout) {
  const char* function = kGetFunction;
  acs_result result(false);
  *result.msg << "url:" << url_without_passwords(url);
  result.failure.address = transfer_failure::address_of(url);
  start_operation(function);
  set_member_options(function);
  writer_target target{_ob, &out};
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_URL, url));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_FOLLOWLOCATION, 1L));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_MAXREDIRS, kMaxRedirects));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_TIMEOUT, static_cast<long>(timeout)));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_POST, 0L));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_WRITEFUNCTION, ob_curl_writer));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_FILE, &target));
  if (_ob != nullptr) {
    CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_HEADERFUNCTION, get_total_size));
    CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_WRITEHEADER, &_ob->_total_size));
  }
  perform(result, log, function);
  return result;
}

acs_result curl_accessor::post(const char* url, const char* fields, std::ostream& out, xlogger_holder*,
                               int timeout) {
  const char* function = kPostFunction;
  acs_result result(false);
  *result.msg << "url:" << url_without_passwords(url) << "\n";
  result.failure.address = transfer_failure::address_of(url);
  start_operation(function);
  CURL_SETUP(curl_easy_setopt(_handle,CURLOPT_URL,url));
  set_member_options(function);
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_FAILONERROR, 1L));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_FOLLOWLOCATION, 1L));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_MAXREDIRS, kMaxRedirects));
  CURL_SETUP(curl_easy_setopt(_handle,CURLOPT_TIMEOUT,static_cast<long>(timeout)));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_POST, 1L));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_POSTFIELDS, fields));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_WRITEFUNCTION, curl_writer));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_FILE, &out));
  perform(result, nullptr, function);
  return result;
}

void curl_accessor::set_upload_options(const char* url, int timeout, std::ostream& out, const char* function) {
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_HEADER, 0L));
  set_member_options(function);
  CURL_SETUP(curl_easy_setopt(_handle,CURLOPT_URL,url));
  CURL_SETUP(curl_easy_setopt(_handle,CURLOPT_TIMEOUT,static_cast<long>(timeout)));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_SSL_VERIFYPEER, 1L));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_SSL_VERIFYHOST, 2L));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_WRITEFUNCTION, curl_writer));
  CURL_SETUP(curl_easy_setopt(_handle, CURLOPT_FILE, &out));
}

acs_result curl_accessor::post(const char* url, const char* postname, const char* filename, std::ostream& out,
                               xlogger_holder*, int timeout) {
  const char* function = kPostFunction;
  acs_result result(false);
  *result.msg << "url:" << url_without_passwords(url) << "\n";
  result.failure.address = transfer_failure::address_of(url);
  std::cout << postname << "\n";
  start_operation(function);
  mime_ptr form(curl_mime_init(_handle));
  CHECK_NOT_FAIL(form.get(), nullptr, sys_err());
  curl_mimepart* part = CHECK_NOT_FAIL(curl_mime_addpart(form.get()), nullptr, sys_err());
  CURL_SETUP(curl_mime_name(part, postname));
  // A file that cannot be read fails the transfer, not the set-up: libcurl
  // would only find out while sending.
  const CURLcode file_code = curl_mime_filedata(part, filename);
  if (file_code == CURLE_READ_ERROR) {
    fail_with(result, file_code);
    return result;
  }
  CURL_SETUP(file_code);
  set_upload_options(url, timeout, out, function);
  CURL_SETUP(curl_easy_setopt(_handle,CURLOPT_MIMEPOST,form.get()));
  perform(result, nullptr, function);
  return result;
}

acs_result curl_accessor::post(const char* url, const char* postname, std::istream& in, std::ostream& out,
                               xlogger_holder*, int timeout) {
  const char* function = kPostFunction;
  acs_result result(false);
  *result.msg << "url:" << url_without_passwords(url);
  result.failure.address = transfer_failure::address_of(url);
  std::vector<char> content;
  char piece[1024];
  while (in) {
    in.read(piece, sizeof piece);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (content.size() + got > kMaxStreamBytes) throw remote_err(L"stream length is too large");
    content.insert(content.end(), piece, piece + got);
  }
  start_operation(function);
  mime_ptr form(curl_mime_init(_handle));
  CHECK_NOT_FAIL(form.get(), nullptr, sys_err());
  curl_mimepart* part = CHECK_NOT_FAIL(curl_mime_addpart(form.get()), nullptr, sys_err());
  CURL_SETUP(curl_mime_name(part, postname));
  CURL_SETUP(curl_mime_data(part, content.data(), content.size()));
  CURL_SETUP(curl_mime_type(part, "byte"));
  set_upload_options(url, timeout, out, function);
  CURL_SETUP(curl_easy_setopt(_handle,CURLOPT_MIMEPOST,form.get()));
  perform(result, nullptr, function);
  return result;
}

void curl_accessor::perform(acs_result& result, xlogger_holder* log, const char* function) {
  const CURLcode code = all_aborted() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(_handle);
  if (code != CURLE_OK) {
    fail_with(result, code);
    return;
  }
  dump_curl_cookies();
  long status = 0;
  CURL_SETUP(curl_easy_getinfo(_handle, CURLINFO_RESPONSE_CODE, &status));
  XLOG_AT_NAMED(log, log_debug, kGetFunction) << "return code : " << status;
  if (status == 200) {
    result.ok = true;
    return;
  }
  result.fail(static_cast<int>(status), "net code : " + std::to_string(status));
  result.failure.kind = transfer_failure::http_status;
  result.failure.code = static_cast<int>(status);
}

void curl_accessor::fail_with(acs_result& result, CURLcode code) {
  result.fail(code, "curl code : " + std::to_string(code));
  long os_errno = 0;
  if (curl_easy_getinfo(_handle, CURLINFO_OS_ERRNO, &os_errno) != CURLE_OK) os_errno = 0;
  result.failure.kind = transfer_failure::kind_of_curl_code(code, static_cast<int>(os_errno));
  result.failure.code = code;
  result.failure.detail = _error_words[0] != '\0' ? _error_words : curl_easy_strerror(code);
}

// Each cookie line is in the Netscape cookie-file form:
//   domain \t tail-match \t path \t secure \t expiry \t name \t value
// Only cookies of the path "/" contribute their name and value; any other
// line contributes "=;".
void curl_accessor::dump_curl_cookies() {
  std::cout << "Cookies, curl knows:\n";
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(_handle, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return;
  _cookies.clear();
  for (curl_slist* line = cookies; line != nullptr; line = line->next) {
    std::vector<std::string> fields;
    const std::string text = line->data;
    std::size_t start = 0;
    for (;;) {
      const auto tab = text.find('\t', start);
      fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() >= 7 && fields[2] == "/")
      _cookies += fields[5] + "=" + fields[6] + ";";
    else
      _cookies += "=;";
  }
  curl_slist_free_all(cookies);
}

// A write that fails (a full disk, a closed file) answers 0, which makes
// libcurl end the transfer with CURLE_WRITE_ERROR instead of reporting
// success with half a body.
size_t curl_accessor::curl_writer(char* data, size_t size, size_t count, void* out) {
  auto& stream = *static_cast<std::ostream*>(out);
  const size_t length = size * count;
  stream.write(data, static_cast<std::streamsize>(length));
  return stream ? length : 0;
}

size_t curl_accessor::ob_curl_writer(char* data, size_t size, size_t count, void* target) {
  auto& into = *static_cast<writer_target*>(target);
  const size_t length = size * count;
  into.out->write(data, static_cast<std::streamsize>(length));
  if (!*into.out) return 0;
  if (into.ob != nullptr && into.ob->cancelled.load()) return 0;
  if (into.ob != nullptr) into.ob->add_received(static_cast<std::int64_t>(length));
  return length;
}

// libcurl calls it at least once a second, also while nothing arrives; a
// non-zero answer ends the transfer.
int curl_accessor::cancel_check(void* ob, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  if (all_aborted()) return 1;
  return ob != nullptr && static_cast<download_observer*>(ob)->cancelled.load() ? 1 : 0;
}

// Reads "Content-Length: <digits>" (exact case, as the design matches it)
// into a 64-bit counter; a value that is not a number or does not fit leaves
// the counter as it was.
size_t curl_accessor::get_total_size(char* line, size_t size, size_t count, void* total_size) {
  const size_t length = size * count;
  static constexpr char kName[] = "Content-Length: ";
  constexpr size_t kNameLength = sizeof kName - 1;
  if (length > kNameLength && std::string(line, kNameLength) == kName) {
    const std::string value(line + kNameLength, length - kNameLength);
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(value.c_str(), &end, 10);
    const bool digits = end != value.c_str() && value.find_first_of("0123456789") == 0;
    if (digits && errno != ERANGE && number >= 0)
      static_cast<std::atomic<std::int64_t>*>(total_size)->store(number, std::memory_order_relaxed);
  }
  return length;
}

}  // namespace orvia
