// A second hidden-visibility library that reads the record back, as the
// cloud client and the platform core read "main_conf".
#include <boost/any.hpp>
#include <typeinfo>

#include "common/brenmar_conf.h"
#include "platform/context/context.h"
#include "tests/platform/context/record_libs.h"

extern "C" bool read_main_conf(main_conf_seen* seen) {
  auto* conf = boost::any_cast<orvia::brenmar_conf*>(orvia::context::get(L"main_conf"));
  seen->appdata_home = conf->appdata_home;
  const orvia::conf_base* base = conf;
  seen->text = base->to_string();
  return dynamic_cast<const orvia::brenmar_conf*>(base) == conf;
}

extern "C" const std::type_info* reader_record_type() { return &typeid(orvia::brenmar_conf); }
extern "C" const std::type_info* reader_record_pointer_type() { return &typeid(orvia::brenmar_conf*); }
