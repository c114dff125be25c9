#include "core/login/login_nimbra_task.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/make_shared.hpp>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "bus/encypt_utls.h"
#include "cloud/transfer_failure.h"
#include "common/orvia_err.h"
#include "platform/text.h"

namespace orvia {

namespace {

constexpr int kAnonymousUser = 1000;

// Keeps `text` in the hub's kept data and fires signal 4. A listener of
// signal 4 that throws is logged; the outcome stays a failure.
void announce_failure(const std::wstring* text, xlogger_holder* log) {
  try {
    if (text != nullptr) neo::ins()->keep_anonymous_data(boost::make_shared<std::wstring>(*text));
    neo::ins()->login_failed();
  } catch (const std::exception& e) {
    XLOG_ERR(log) << L"登录失败的通知出错: " << boost::diagnostic_information(e);
  } catch (...) {
    XLOG_ERR(log) << L"登录失败的通知出错";
  }
}

// The failure of a login that got past its checks. `announced` tells a
// failure inside the listeners of signal 0 (the login itself succeeded and
// the host's profile holds it) from a failure of the login.
bool login_failed(const std::string& diagnostic, bool announced, xlogger_holder* log) {
  const std::wstring text = platform::utf8_to_wide(diagnostic);
  if (announced)
    XLOG_ERR(log) << L"登录成功，但登录后的处理（环境重启）失败" << text;
  else
    XLOG_ERR(log) << L"登录失败" << text;
  announce_failure(&text, log);
  return false;
}

}  // namespace

login_nimbra_task::login_nimbra_task(user_profile* profile, nimbra::user_svc* svc) : profile_(profile), svc_(svc) {}

bool login_nimbra_task::stop_execute(bool /*stop_for_good*/) { return true; }

bool login_nimbra_task::execute(xlogger_holder* log) {
  XLOG_DBG(log) << L"登录Velmora";
  bool announced = false;  // signal 0 is being fired
  try {
    user_profile given;
    {
      auto hold = brenmar_env::ins()->lock_records();
      given = *profile_;
    }
    if (given.password.empty()) {
      err_ += "登录错误: ";
      err_ += "请输入密码";
      const std::wstring message = platform::utf8_to_wide(err_);
      XLOG_ERR(log) << message;
      announce_refusal(message);
      return false;
    }
    user_profile::sptr returned;
    if (given.id == kAnonymousUser) {
      XLOG_DBG(log) << L"userid = 1000,begin...：.";
    } else if (svc_->login(given.username, given.password, returned, err_) != 1) {
      XLOG_ERR(log) << L"登录失败";
      announce_refusal(platform::utf8_to_wide(err_));
      return false;
    } else if (!returned) {
      throw nimbra_err(L"the user service answered success without a user");
    } else if (returned->id <= 0) {
      // A reply that names no user: the environment would restart for a
      // user 0 and write its files.
      throw nimbra_err(L"the user service answered success without a user id");
    }
    XLOG_DBG(log) << L"login success!";
    commit(completed_profile(given, returned.get()));
    announced = true;
    neo::ins()->login_ok(profile_);
    return true;
  } catch (const orvia_err& e) {
    failure_ = failure_text_of(e);
    return login_failed(boost::diagnostic_information(e), announced, log);
  } catch (const std::exception& e) {
    failure_ = failure_text_of(e);
    return login_failed(boost::diagnostic_information(e), announced, log);
  } catch (...) {
    failure_ = "an error of unknown kind";
    XLOG_ERR(log) << (announced ? L"登录成功，但登录后的处理（环境重启）失败" : L"登录失败");
    announce_failure(nullptr, log);
    return false;
  }
}

void login_nimbra_task::announce_refusal(const std::wstring& message) {
  auto kept = boost::make_shared<std::wstring>(message);
  neo::ins()->keep_anonymous_data(kept);
  neo::ins()->login_refused(kept.get());
}

user_profile login_nimbra_task::completed_profile(const user_profile& given, const user_profile* returned) {
  user_profile completed = given;
  if (returned != nullptr) {
    // The password stays the one the user typed; the reply's is not taken.
    completed.id = returned->id;
    completed.username = returned->username;
    completed.email = returned->email;
    completed.create = returned->create;
  }
  completed.spare_value = 1;
  completed.password = encypt_utls().encode(given.password);
  return completed;
}

void login_nimbra_task::commit(const user_profile& completed) {
  auto hold = brenmar_env::ins()->lock_records();
  *profile_ = completed;
}

}  // namespace orvia
