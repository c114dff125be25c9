/*
 * Turns a failed transfer into one readable line and carries it through exceptions.
 * kind_of_curl_code sorts libcurl's result into a kind, reason words that kind with its code and
 * detail, and describe puts the address in front. On the catching side, failure_text_of looks for
 * an attached failure through transfer_failure_of and falls back to the exception's own text.
 */
#include "cloud/transfer_failure.h"

#include <curl/curl.h>

#include <boost/exception/get_error_info.hpp>
#include <cerrno>

#include "common/orvia_err.h"
#include "platform/text.h"

namespace orvia {
namespace {

const char* words_of(transfer_failure::kind_t kind) {
  switch (kind) {
    case transfer_failure::none:
      return "no failure";
    case transfer_failure::refused:
      return "connection refused";
    case transfer_failure::timed_out:
      return "timed out";
    case transfer_failure::name_not_found:
      return "host name not found";
    case transfer_failure::unreachable:
      return "network unreachable";
    case transfer_failure::tls:
      return "TLS failed";
    case transfer_failure::http_status:
      return "HTTP status";
    case transfer_failure::unexpected_reply:
      return "unexpected reply";
    case transfer_failure::stopped:
      return "transfer stopped";
    case transfer_failure::other:
      break;
  }
  // Reached by other and by a value outside the enum, so the result is never null.
  return "transfer failed";
}

}  // namespace

// The meaning of code depends on kind, so the two kinds that are not libcurl's are handled first.
// Kind timed_out with code 28 and no detail gives "timed out (curl 28)"; http_status with 503
// gives "HTTP status 503" and leaves detail out.
std::string transfer_failure::reason() const {
  if (kind == http_status) return std::string(words_of(kind)) + " " + std::to_string(code);
  std::string text = words_of(kind);
  if (kind == unexpected_reply) return detail.empty() ? text : text + " (" + detail + ")";
  // The other kinds are libcurl's (code 0: an error that came before it).
  if (code != 0) return text + " (curl " + std::to_string(code) + (detail.empty() ? "" : ": " + detail) + ")";
  return detail.empty() ? text : text + " (" + detail + ")";
}

std::string transfer_failure::describe() const { return address.empty() ? reason() : address + ": " + reason(); }

transfer_failure::kind_t transfer_failure::kind_of_curl_code(int curl_code, int os_errno) {
  switch (curl_code) {
    case CURLE_OK:
      return none;
    case CURLE_COULDNT_CONNECT:
      // libcurl's words say only "Couldn't connect to server"; the system's
      // error number of the attempt tells why.
      if (os_errno == ECONNREFUSED) return refused;
      if (os_errno == ETIMEDOUT) return timed_out;
      if (os_errno == ENETUNREACH || os_errno == EHOSTUNREACH) return unreachable;
      // Also the answer when os_errno is 0, since the connection failed without a known cause.
      return other;
    case CURLE_OPERATION_TIMEDOUT:
      return timed_out;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return name_not_found;
    case CURLE_ABORTED_BY_CALLBACK:
      return stopped;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return tls;
    default:
      return other;
  }
}

// Without "?" or "#" the search gives npos and substr keeps the whole url; "a/b?x=1#y" becomes
// "a/b".
std::string transfer_failure::address_of(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// std::exception and boost::exception are unrelated bases, so only a dynamic_cast can find the
// second one. The result points into data held by the exception and must not be used after it is
// gone.
const transfer_failure* transfer_failure_of(const std::exception& e) {
  const auto* with_info = dynamic_cast<const boost::exception*>(&e);
  return with_info != nullptr ? boost::get_error_info<tag_transfer_failure>(*with_info) : nullptr;
}

std::string failure_text_of(const std::exception& e) {
  const transfer_failure* failure = transfer_failure_of(e);
  // An attached failure of kind none counts as absent, otherwise the user would read "no failure"
  // for an error.
  if (failure != nullptr && failure->kind != transfer_failure::none) return failure->describe();
  return platform::wide_to_utf8(error_text(e));
}

}  // namespace orvia
