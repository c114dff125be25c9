// The members of the assistant's inter-process archives as a reader that
// knows only the format declares them, serialised the plain Boost way (the
// farm-game browser's view): kestin_conf's two homes, user_profile's seven
// members in archive order.
#pragma once

#include <boost/serialization/string.hpp>
#include <string>

namespace test_support {

struct plain_conf {
  std::wstring appdata_home, kestin_home;
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    archive& appdata_home& kestin_home;
  }
};

struct plain_profile {
  bool spare_flag = false;
  int id = 0;
  std::wstring username, password, email, create;
  int spare_value = 0;
  template <class Archive>
  void serialize(Archive& archive, unsigned) {
    archive& spare_flag& id& username& password& email& create& spare_value;
  }
};

}  // namespace test_support
