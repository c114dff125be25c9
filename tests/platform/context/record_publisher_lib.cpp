// A hidden-visibility library that stores a real record, the platform's main
// configuration, in the process map, as the platform bus does.
#include <deque>
#include <typeinfo>

#include "common/brenmar_conf.h"
#include "platform/context/context.h"
#include "tests/platform/context/record_libs.h"

extern "C" void publish_main_conf(const wchar_t* appdata_home) {
  static std::deque<orvia::brenmar_conf> owned;  // owned for the life of the process
  owned.emplace_back();
  owned.back().appdata_home = appdata_home;
  owned.back().auto_login = true;
  orvia::context::set(L"main_conf", &owned.back());
}

extern "C" const std::type_info* publisher_record_type() { return &typeid(orvia::brenmar_conf); }
