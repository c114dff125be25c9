#include "bus/kestin/neo.h"

namespace orvia {

neo* neo::ins() {
  // A function-local static: built once even when two threads ask first.
  static neo hub;
  return &hub;
}

neo::neo() = default;
neo::~neo() = default;

void neo::keep_sig_data(const std::wstring& name, boost::any value) { sig_data_.keep(name, std::move(value)); }

std::wstring neo::keep_anonymous_data(boost::any value) { return sig_data_.keep_anonymous(std::move(value)); }

void neo::clear_sig_data(const std::wstring& name) { sig_data_.clear(name); }

boost::any neo::find_sig_data(const std::wstring& name) const { return sig_data_.find(name); }

}  // namespace orvia
