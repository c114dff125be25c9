// Check helpers: verify a call's result in place and, when the check fails,
// throw a copy of the caller's error (of the caller's class, never a sliced
// base) with the expression text, the function, the line and, for
// CHECK_THROW and CHECK_HRESULT, the errno of the failed call attached.
//
//   auto* curl = CHECK_NOT_FAIL(curl_easy_init(), nullptr, orvia::sys_err(L"curl"));
//   CHECK_THROW(::rename(a, b), -1, orvia::brenmar_err(L"rename failed"));
//   CHECK_TRUE(orvia::nimbra_err, ok, L"download failed");
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "common/orvia_err.h"
#include "platform/com/com_types.h"
#include "platform/function_name.h"
#include "platform/system_info.h"

namespace orvia {
namespace check_detail {

template <class Err>
[[noreturn]] void raise(Err err, const char* express, const char* pretty_function, int line, unsigned long error) {
  err << tag_express(express) << tag_function(std::string(platform::qualified_function_name(pretty_function)))
      << tag_line(line) << tag_errno(error);
  throw err;
}

}  // namespace check_detail

// A checked call's result with the errno it left, read before anything else
// (the building of the error to throw, the failure value) can change it.
template <class T>
struct result_and_errno {
  T value;
  unsigned long error;
};

// Call as errno_after(the_call(...)): the call runs as the argument, and
// errno is read first thing in the body.
template <class T>
result_and_errno<std::decay_t<T>> errno_after(T&& value) {
  const unsigned long error = platform::last_error();
  return {std::forward<T>(value), error};
}

template <class Err>
void check_true(bool ok, const wchar_t* message, const char* express, const char* function, int line) {
  if (!ok) check_detail::raise(Err(message), express, function, line, 0);
}

template <class T, class F, class Err>
T check_not_fail(T value, const F& fail_value, const Err& err, const char* express, const char* function, int line) {
  if (value == fail_value) check_detail::raise(err, express, function, line, 0);
  return value;
}

template <class T, class F, class Err>
T check_throw(T value, const F& fail_value, const Err& err, const char* express, const char* function, int line) {
  if (value == fail_value) {
    const unsigned long error = platform::last_error();  // before anything can change it
    check_detail::raise(err, express, function, line, error);
  }
  return value;
}

// The same with the errno read right after the call (CHECK_THROW).
template <class T, class F, class Err>
T check_throw(result_and_errno<T> call, const F& fail_value, const Err& err, const char* express,
              const char* function, int line) {
  if (call.value == fail_value) check_detail::raise(err, express, function, line, call.error);
  return call.value;
}

template <class T, class E, class Err>
T check_expected(T value, const E& expected, const Err& err, const char* express, const char* function, int line) {
  if (!(value == expected)) check_detail::raise(err, express, function, line, 0);
  return value;
}

// Does nothing for a result that is not negative.
template <class Err>
HRESULT check_hresult(HRESULT result, const Err& err, const char* express, const char* function, int line) {
  if (result < 0) {
    const unsigned long error = platform::last_error();
    check_detail::raise(err, express, function, line, error);
  }
  return result;
}

template <class Err>
HRESULT check_hresult(result_and_errno<HRESULT> call, const Err& err, const char* express, const char* function,
                      int line) {
  if (call.value < 0) check_detail::raise(err, express, function, line, call.error);
  return call.value;
}

}  // namespace orvia

#define CHECK_TRUE(err_class, ok, message) \
  ::orvia::check_true<err_class>((ok), (message), #ok, PLATFORM_PRETTY_FUNCTION, __LINE__)
#define CHECK_NOT_FAIL(expr, fail_value, err) \
  ::orvia::check_not_fail((expr), (fail_value), (err), #expr, PLATFORM_PRETTY_FUNCTION, __LINE__)
// CHECK_THROW and CHECK_HRESULT read errno right after the checked call, in
// the macro: the error object and the failure value may be built before or
// after the call (the order is the compiler's), and building them may
// change errno.
#define CHECK_THROW(expr, fail_value, err)                                                                 \
  ::orvia::check_throw(::orvia::errno_after(expr), (fail_value), (err), #expr, PLATFORM_PRETTY_FUNCTION, \
                       __LINE__)
#define CHECK_EXPECTED(expr, expected, err) \
  ::orvia::check_expected((expr), (expected), (err), #expr, PLATFORM_PRETTY_FUNCTION, __LINE__)
#define CHECK_HRESULT(expr, err) \
  ::orvia::check_hresult(::orvia::errno_after(static_cast<HRESULT>(expr)), (err), #expr, PLATFORM_PRETTY_FUNCTION, __LINE__)
