/*
 * Checks the platform layer's small services against values obtained another way: literal names,
 * getrlimit, a second thread, a child process's output. The sample types give the function-name
 * macros different kinds of function to expand in, and a table of signature texts covers forms the
 * samples don't have. The settings and debug output tests share this process's environment, so
 * they clear their variable before the first reading and again after the override. Tests that read
 * the environment or errno depend on that order of calls.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "platform/debug_output.h"
#include "platform/function_name.h"
#include "platform/net_interfaces.h"
#include "platform/settings.h"
#include "platform/system_info.h"
#include "tests/support/child_process.h"

namespace sample {
struct widget {
  static std::string name_of_static() { return PLATFORM_FUNCTION_NAME; }
  std::string name_of_const() const { return PLATFORM_FUNCTION_NAME; }
  template <class T>
  std::vector<T> name_of_template(T) { return {}; }
  // The macro expands inside the lambda's own call operator, yet the expected name is that of the
  // member function around it.
  std::string name_in_lambda() const {
    return [] { return PLATFORM_FUNCTION_NAME; }();
  }
  // A constructor's signature has no return type, so the name must come out right with nothing in
  // front of it to drop.
  widget() : made_by(PLATFORM_FUNCTION_NAME) {}
  std::string made_by;
};
// Returns the signature uncut; the test passes it through qualified_function_name itself.
const char* free_function(int, const char*) { return PLATFORM_PRETTY_FUNCTION; }
}  // namespace sample

namespace {

TEST(function_name, qualified_names_drop_return_type_and_arguments) {
  EXPECT_EQ(sample::widget::name_of_static(), "sample::widget::name_of_static");
  EXPECT_EQ(sample::widget().name_of_const(), "sample::widget::name_of_const");
  EXPECT_EQ(sample::widget().made_by, "sample::widget::widget");
  EXPECT_EQ(platform::qualified_function_name(sample::free_function(0, nullptr)), "sample::free_function");
  EXPECT_EQ(sample::widget().name_in_lambda(), "sample::widget::name_in_lambda");
  // In the std::map row the first space lies inside the template brackets, so the return type ends
  // only at the next one, which leaves a::b.
  const struct {
    const char* pretty;
    const char* name;
  } cases[] = {
      {"void orvia::err_hander::call_proc(boost::function<void()>, xlogger_holder*)", "orvia::err_hander::call_proc"},
      {"std::vector<T> ns::cls<T>::f(int) const [with T = int]", "ns::cls<T>::f"},
      {"const char* orvia::x::y()", "orvia::x::y"},
      {"int main(int, char**)", "main"},
      {"std::map<std::basic_string<wchar_t>, int> a::b(std::pair<int, int>)", "a::b"},
      // A lambda is named after the function that holds it.
      {"orvia::task::run()::<lambda()>", "orvia::task::run"},
      {"ns::C<int>::f<double>(double)::<lambda(int)>::<lambda()>", "ns::C<int>::f"},
      {"ns::f(int)::<lambda(auto:1)> [with auto:1 = int]", "ns::f"},
      {"<lambda()>", "<lambda>"},
      // Operators keep their symbols.
      {"bool orvia::op::operator<(const orvia::op&) const", "orvia::op::operator<"},
      {"bool orvia::op::operator()(int) const", "orvia::op::operator()"},
      {"orvia::op::operator bool() const", "orvia::op::operator bool"},
      {"std::ostream& ns::operator<<(std::ostream&, const ns::t&)", "ns::operator<<"},
      {"void ns::my_operator(int)", "ns::my_operator"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::qualified_function_name(c.pretty), c.name) << c.pretty;
}

TEST(settings, default_then_environment_override) {
  ::unsetenv("VELMORA_SETTING_ENCYPT_PASSPHRASE");
  // Read with the variable cleared, so this is the default; it is kept to show that the default
  // comes back after the override.
  const std::string designed = platform::setting("encypt_passphrase");
  EXPECT_EQ(designed.size(), 16u);
  ::setenv("VELMORA_SETTING_ENCYPT_PASSPHRASE", "other", 1);
  EXPECT_EQ(platform::setting("encypt_passphrase"), "other");
  ::unsetenv("VELMORA_SETTING_ENCYPT_PASSPHRASE");
  // The same name has now given three readings in one process, so an override must not outlive its
  // variable.
  EXPECT_EQ(platform::setting("encypt_passphrase"), designed);
  EXPECT_EQ(platform::setting_variable("cube_base_url"), "VELMORA_SETTING_CUBE_BASE_URL");
  EXPECT_THROW(platform::setting("no_such_setting"), platform::unknown_setting);
}

TEST(net_interfaces, the_loopback_interface_answers_on_127_0_0_1) {
  const std::vector<std::string> addresses = platform::interface_addresses();
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
  // A '%' would begin the scope suffix of a link-local IPv6 address, which the list must not
  // carry.
  for (const std::string& address : addresses) EXPECT_EQ(address.find('%'), std::string::npos) << address;
}

TEST(system_info, open_file_limit_is_the_soft_descriptor_limit) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // An unlimited soft limit is reported as ULONG_MAX.
  EXPECT_EQ(platform::open_file_limit(),
            limit.rlim_cur == RLIM_INFINITY ? ULONG_MAX : static_cast<unsigned long>(limit.rlim_cur));
}

TEST(system_info, thread_ids_differ_per_thread_and_errno_is_read) {
  const unsigned long mine = platform::thread_id();
  unsigned long other = mine;
  // The join comes before the comparison, so the thread's write is finished and visible; had it
  // written nothing, other would still equal mine and the test would fail.
  std::thread([&] { other = platform::thread_id(); }).join();
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine, platform::process_id());  // the main thread's id is the pid

  EXPECT_EQ(::close(-1), -1);
  // errno has to be read straight after the failed close, before another call can change it.
  EXPECT_EQ(platform::last_error(), static_cast<unsigned long>(EBADF));
  EXPECT_FALSE(platform::user_name().empty());
}

TEST(debug_output, writes_to_stderr_only_when_switched_on) {
  const std::string peer = test_support::binary_folder() + "/platform_peer";
  ::unsetenv("VELMORA_DEBUG_OUTPUT");
  // The child takes the variable from the environment it inherits, so it is cleared or set before
  // the start.
  auto quiet = test_support::run_child(peer, {"debug-output", "hello"});
  EXPECT_EQ(quiet.err, "");
  ::setenv("VELMORA_DEBUG_OUTPUT", "1", 1);
  auto loud = test_support::run_child(peer, {"debug-output", "hello"});
  ::unsetenv("VELMORA_DEBUG_OUTPUT");
  // The text arrives exactly as given, with no newline added.
  EXPECT_EQ(loud.err, "hello");
  EXPECT_EQ(loud.out, "");
}

}  // namespace
