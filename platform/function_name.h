// The qualified name of the enclosing function ("orvia::err_hander::call_proc"),
// as log lines and error details carry it. Derived from __PRETTY_FUNCTION__:
// return type, parameter list, qualifiers and template arguments of the
// function itself are cut away.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The [begin, end) range of the qualified name inside a pretty function text.
std::string_view qualified_function_name(std::string_view pretty_function);

}  // namespace platform

// The compiler's full text of the enclosing function; cheap, a literal.
#define PLATFORM_PRETTY_FUNCTION __PRETTY_FUNCTION__

// The qualified name of the enclosing function as a std::string.
#define PLATFORM_FUNCTION_NAME \
  (std::string(::platform::qualified_function_name(PLATFORM_PRETTY_FUNCTION)))
