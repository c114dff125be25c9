// A browser-like reader of the assistant's inter-process archives, in a
// process of its own that links neither bus library: it takes "kestin_conf"
// and "user_profile" from the inter-process map and reads each with Boost's
// wide text input archive over plain members, as a reader that knows only
// the format does; then once more with orvia::read_archive_text, which must
// agree. It prints one line "<key>.<member>=<value>" per member (UTF-8), and
// "library_version=<n>" for each archive. Exit 0, or 1 with the reason on
// stderr.
#include <boost/archive/text_wiarchive.hpp>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/conf_archive.h"
#include "platform/context/ipc_context.h"
#include "platform/text.h"
#include "tests/support/plain_archive_records.h"

namespace {

using test_support::plain_conf;
using test_support::plain_profile;

std::wstring stored(const wchar_t* key) {
  std::wstring text;
  if (!orvia::ipc::context::ins().get_impl(key, text)) throw std::runtime_error("no archive under a key");
  return text;
}

template <class Plain>
Plain read_plain(const std::wstring& text) {
  std::wistringstream in(text);
  boost::archive::text_wiarchive archive(in);
  Plain plain;
  archive >> plain;
  std::cout << "library_version=" << archive.get_library_version() << "\n";
  return plain;
}

void show(const char* name, const std::wstring& value) {
  std::cout << name << "=" << platform::wide_to_utf8(value) << "\n";
}

int run() {
  const std::wstring conf_text = stored(L"kestin_conf");
  const plain_conf conf = read_plain<plain_conf>(conf_text);
  show("kestin_conf.appdata_home", conf.appdata_home);
  show("kestin_conf.kestin_home", conf.kestin_home);

  const std::wstring profile_text = stored(L"user_profile");
  const plain_profile profile = read_plain<plain_profile>(profile_text);
  std::cout << "user_profile.spare_flag=" << profile.spare_flag << "\n";
  std::cout << "user_profile.id=" << profile.id << "\n";
  show("user_profile.username", profile.username);
  show("user_profile.password", profile.password);
  show("user_profile.email", profile.email);
  show("user_profile.create", profile.create);
  std::cout << "user_profile.spare_value=" << profile.spare_value << "\n";

  orvia::kestin_conf read_conf;
  orvia::read_archive_text(conf_text, read_conf);
  orvia::user_profile read_profile;
  orvia::read_archive_text(profile_text, read_profile);
  if (read_conf.appdata_home != conf.appdata_home || read_conf.kestin_home != conf.kestin_home ||
      read_profile.id != profile.id || read_profile.username != profile.username ||
      read_profile.password != profile.password || read_profile.create != profile.create) {
    std::cerr << "read_archive_text disagrees with the plain reader" << std::endl;
    return 1;
  }
  std::cout << std::flush;
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::cerr << "failed: " << e.what() << std::endl;
    return 1;
  }
}
