#include "common/err_hander.h"

#include <boost/exception/diagnostic_information.hpp>

#include "common/orvia_err.h"
#include "platform/text.h"

namespace orvia {
namespace {

constexpr const char* kUnknown = "UNKONW ERR";
constexpr const wchar_t* kCloudReason = L"\u6682\u65F6\u4E0D\u80FD\u8BBF\u95EE\u4E91\u7AEF\u670D\u52A1";  // 暂时不能访问云端服务
constexpr const wchar_t* kUnknownReason = L"\u672A\u77E5\u7684\u539F\u56E0";                            // 未知的原因

void log_failure(xlogger_holder* log, const char* function, const std::string& text) {
  XLOG_AT_NAMED(log, log_error, function) << text;
}

// What the box shows for the failure being handled.
struct box_texts {
  std::wstring summary;
  std::wstring detail;
};

// Runs the shared catch ladder: nimbra_err, the rest of the family,
// std::exception, anything else. Logs the failure and, when `texts` is
// given, says what an error box would show.
void handle_current(xlogger_holder* log, const char* function, box_texts* texts) {
  try {
    throw;
  } catch (const nimbra_err& e) {
    const std::string diagnostic = boost::diagnostic_information(e);
    log_failure(log, function, diagnostic);
    if (texts) *texts = {kCloudReason, platform::utf8_to_wide(diagnostic)};
  } catch (const orvia_err& e) {
    const std::string diagnostic = boost::diagnostic_information(e);
    log_failure(log, function, diagnostic);
    if (texts) *texts = {e.msg(), platform::utf8_to_wide(diagnostic)};
  } catch (const std::exception& e) {
    log_failure(log, function, e.what());
    const std::wstring what = platform::utf8_to_wide(e.what());
    if (texts) *texts = {what, what};
  } catch (...) {
    log_failure(log, function, kUnknown);
    if (texts) *texts = {kUnknownReason, L""};
  }
}

// Handles the failure in flight; anything the log itself throws is dropped,
// so nothing leaves the guarded call.
void handle_quietly(xlogger_holder* log, const char* function, box_texts* texts) noexcept {
  try {
    handle_current(log, function, texts);
  } catch (...) {
  }
}

}  // namespace

void err_hander::jscmd_call(const char* command, boost::function<int(int)> fn, int arg, xlogger_holder* log) {
  XLOG_AT_NAMED(log, log_debug, "orvia::err_hander::jscmd_call") << "jscmd: " << (command ? command : "");
  try {
    fn(arg);
  } catch (...) {
    handle_quietly(log, "orvia::err_hander::jscmd_call", nullptr);
  }
}

bool err_hander::com_call_proc(boost::function<bool()> fn, xlogger_holder* log) {
  try {
    return fn();
  } catch (...) {
    handle_quietly(log, "orvia::err_hander::com_call_proc", nullptr);
    return false;
  }
}

bool err_hander::call_proc(boost::function<void()> fn, err_prompt* box, xlogger_holder* log) {
  try {
    fn();
    return true;
  } catch (...) {
    box_texts texts;
    handle_quietly(log, "orvia::err_hander::call_proc", &texts);
    if (!box) return false;
    try {
      box->summary(texts.summary.c_str());
      box->detail(texts.detail.c_str());
      box->show();
    } catch (...) {
      // The box belongs to the host; its failure must not undo the guard.
    }
    return false;
  }
}

bool err_hander::call_proc(boost::function<void()> fn, xlogger_holder* log) {
  try {
    fn();
    return true;
  } catch (...) {
    handle_quietly(log, "orvia::err_hander::call_proc", nullptr);
    return false;
  }
}

void err_hander::call_proc_void(boost::function<void()> fn, xlogger_holder* log) {
  boost::function<void()> copy = fn;
  call_proc(copy, log);
}

}  // namespace orvia
