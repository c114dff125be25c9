// Two libraries built with hidden visibility, as every deliverable is, that
// meet only through a real record in the process map.
#pragma once

#include <string>
#include <typeinfo>

#define RECORD_LIB_API extern "C" __attribute__((visibility("default")))

struct main_conf_seen {
  std::wstring appdata_home;
  std::string text;
};

// Stores a new orvia::brenmar_conf with `appdata_home` under "main_conf".
RECORD_LIB_API void publish_main_conf(const wchar_t* appdata_home);
// Reads "main_conf" back into `seen`; true when dynamic_cast finds the record.
RECORD_LIB_API bool read_main_conf(main_conf_seen* seen);
// The type information each library uses for the record.
RECORD_LIB_API const std::type_info* publisher_record_type();
RECORD_LIB_API const std::type_info* reader_record_type();
RECORD_LIB_API const std::type_info* reader_record_pointer_type();
