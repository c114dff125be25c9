// The error family of the system. Every component reports a failure by
// throwing one of these by value; guarded calls (err_hander.h) catch them at
// the edges and log them.
//
// An error carries an optional wide message (shown to the user by the
// guarded call with an error box, never logged) and, when a check helper
// threw it, four attached items: the checked expression, the function, the
// line and the errno read right after the failed call.
#pragma once

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <exception>
#include <string>

namespace orvia {

// Copies share the attached items with the error they were copied from.
class __attribute__((visibility("default"))) orvia_err : public boost::exception, public std::exception {
 public:
  orvia_err() = default;
  // A null message leaves the message empty.
  explicit orvia_err(const wchar_t* message) : message_(message ? message : L"") {}
  ~orvia_err() noexcept override = default;

  const wchar_t* msg() const { return message_.c_str(); }

 private:
  std::wstring message_;
};

// The text of any error for a message or a log line: an orvia_err's own
// message when it has one; for an orvia_err without one, its class and
// what a check helper attached ("orvia::nimbra_err in <function>:
// <expression> failed[: <errno's text>]"); otherwise what() read as UTF-8.
std::wstring error_text(const std::exception& e);

// Declares a child that adds nothing but its name and the three
// constructors, as every member of the family does.
#define ORVIA_DECLARE_ERR(name, parent)                                \
  class __attribute__((visibility("default"))) name : public parent { \
   public:                                                             \
    name() = default;                                                  \
    explicit name(const wchar_t* message) : parent(message) {}         \
  }

ORVIA_DECLARE_ERR(nimbra_err, orvia_err);   // the cloud service client and its users
ORVIA_DECLARE_ERR(conf_err, nimbra_err);    // a configuration text that cannot be read
ORVIA_DECLARE_ERR(remote_err, nimbra_err);  // inside an HTTP accessor
ORVIA_DECLARE_ERR(brenmar_err, orvia_err);  // environment and installation
ORVIA_DECLARE_ERR(sys_err, orvia_err);      // a failed system or library call
ORVIA_DECLARE_ERR(logic_err, orvia_err);    // a missing prerequisite or misuse
ORVIA_DECLARE_ERR(cube_err, orvia_err);     // loading a cube and creating its object
ORVIA_DECLARE_ERR(http_parse_err, orvia_err);  // the proxy's request and response parsers
ORVIA_DECLARE_ERR(cube_ui_err, orvia_err);  // the skin widgets
ORVIA_DECLARE_ERR(run_err, orvia_err);      // running a program's work

// The items a check helper attaches. The expression is a literal of the
// program; the function is the qualified name derived from the compiler's
// function text.
typedef boost::error_info<struct tag_express_, const char*> tag_express;
typedef boost::error_info<struct tag_function_, std::string> tag_function;
typedef boost::error_info<struct tag_line_, int> tag_line;
typedef boost::error_info<struct tag_errno_, unsigned long> tag_errno;

}  // namespace orvia
