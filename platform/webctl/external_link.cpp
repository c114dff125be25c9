/*
 * Takes the calls a page makes through window.external and decides whether each one runs, waits or
 * is refused. open() fixes the keys and the origin that refusal_of() compares senders with, and
 * set_commands() has an effect only after it. receive() joins the checks and drains the queue in
 * one outermost loop; what fails goes to refuse(). drop() leaves the running flag, the refusal
 * handler and the id counter alone, since these outlast a document.
 */
#include "platform/webctl/external_link.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/random_token.h"

namespace platform::webctl {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for most negative values,
// and a plain char above 0x7F can be negative.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The running flag of receive(), cleared also when a handler throws.
class running_guard {
 public:
  explicit running_guard(bool& flag) : flag_(flag) { flag_ = true; }
  ~running_guard() { flag_ = false; }
  running_guard(const running_guard&) = delete;
  running_guard& operator=(const running_guard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

std::uint64_t external_link::open(const std::string& document_uri) {
  if (id_) return id_;
  // Both keys are drawn before id_ is set: when random_token() throws, the link still counts as
  // closed and the next open() starts afresh.
  token_ = random_token();
  reply_key_ = random_token();
  origin_ = origin_of(document_uri);
  // last_id_ survives drop(), so a later link does not get the id of an earlier one.
  id_ = ++last_id_;
  reports_ = 0;
  return id_;
}

void external_link::drop() {
  reports_ = 0;
  id_ = 0;
  token_.clear();
  reply_key_.clear();
  origin_.clear();
  names_.clear();
  on_call_ = nullptr;
  queue_.clear();
}

void external_link::set_commands(std::vector<std::wstring> names, handler on_call) {
  if (!id_) return;
  names_ = std::move(names);
  on_call_ = std::move(on_call);
}

std::string external_link::refusal_of(const sender& from) const {
  // Comes first because drop() leaves token_ empty, which a sender's empty token would match.
  if (!id_) return "no command link: the document that had one is gone, or this one has not completed";
  if (from.token != token_) return "not sent with this document's key";
  if (!from.top_frame) return "not from the main frame";
  if (from.origin != origin_) return "from " + from.origin + ", while the commands belong to " + origin_;
  return {};
}

std::string external_link::refusal_of_size(std::size_t name_units, std::size_t args, std::size_t arg_units) {
  if (name_units > kMaxNameUnits) {
    return "a name of " + std::to_string(name_units) + " characters, more than " + std::to_string(kMaxNameUnits);
  }
  if (args > kMaxArgs) return std::to_string(args) + " arguments, more than " + std::to_string(kMaxArgs);
  if (arg_units > kMaxArgUnits) {
    return "arguments of " + std::to_string(arg_units) + " characters, more than " + std::to_string(kMaxArgUnits);
  }
  return {};
}

std::wstring external_link::cut_name(const std::wstring& name) {
  if (name.size() <= kMaxNameUnits) return name;
  return name.substr(0, kMaxNameUnits) + L"\u2026";
}

void external_link::refuse(const std::wstring& name, const std::string& why) {
  // reports_ stops at kMaxReports + 1: refusals 1 to 32 are reported plainly, the 33rd adds the
  // closing note, and later ones end here.
  if (reports_ > kMaxReports) return;
  ++reports_;
  if (!on_refused_) return;
  if (reports_ <= kMaxReports) {
    on_refused_(cut_name(name), why);
  } else {
    on_refused_(cut_name(name), why + "; further refused calls of this document are not reported");
  }
}

void external_link::receive(const sender& from, std::wstring name, std::vector<external_arg> args) {
  std::string why = refusal_of(from);
  if (why.empty()) {
    std::size_t arg_units = 0;
    for (const external_arg& a : args) arg_units += a.text.size();
    why = refusal_of_size(name.size(), args.size(), arg_units);
  }
  if (why.empty() && std::find(names_.begin(), names_.end(), name) == names_.end()) {
    why = "no such command on this page";
  }
  if (why.empty() && queue_.size() >= kMaxWaitingCalls) {
    why = std::to_string(queue_.size()) + " calls wait already";
  }
  if (!why.empty()) return refuse(name, why);
  queue_.push_back({id_, std::move(name), std::move(args)});
  // A handler further up the stack is running; the loop that called it takes this call once it
  // returns.
  if (running_) return;
  running_guard running(running_);
  while (!queue_.empty()) {
    // The call leaves the queue before it runs, because its handler may call drop(), which clears
    // queue_.
    queued_call call = std::move(queue_.front());
    queue_.pop_front();
    if (call.link != id_ || !on_call_) continue;
    const handler on_call = on_call_;  // the handler may change the link
    on_call(call.name, call.args);
  }
}

// For the scheme HTTP and the authority u@Host:0080, the text up to the last @ goes, the host
// becomes lower-case, and the port shrinks to 80 and is dropped as the default.
std::string external_link::origin_of(const std::string& uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  const std::string scheme = lower(uri.substr(0, colon));
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
  }
  if (uri.compare(colon + 1, 2, "//") != 0) return scheme + "://";
  const std::size_t start = colon + 3;
  const std::size_t end = uri.find_first_of("/?#", start);
  std::string authority = uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  std::string host = authority, port;
  const std::size_t bracket = authority.find(']');
  // Searching from the bracket skips the colons inside an IPv6 address: [::1]:8080 splits into
  // [::1] and 8080.
  const std::size_t port_colon = authority.find(':', bracket == std::string::npos ? 0 : bracket);
  if (port_colon != std::string::npos) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
  }
  host = lower(host);
  // Leading zeros do not make another port.
  while (port.size() > 1 && port[0] == '0') port.erase(0, 1);
  if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port.clear();
  return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

}  // namespace platform::webctl
