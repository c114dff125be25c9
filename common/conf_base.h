// The base of every configuration record and the companion type names the
// records share.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

template <class T>
struct smart_def {
  typedef boost::shared_ptr<T> smart_ptr;
};

template <class T>
struct vector_def {
  typedef std::vector<T> vector_t;
};

template <class T>
struct sptr_vector {
  typedef std::vector<boost::shared_ptr<T>> sptr_vector_t;
};

template <class K, class T>
struct sptr_map {
  typedef std::map<K, boost::shared_ptr<T>> sptr_map_t;
};

// Gives a record T its handle, vector and map type names; no data, no
// behaviour.
template <class T>
struct conf_utls : smart_def<T>, vector_def<T>, sptr_vector<T>, sptr_map<std::wstring, T> {};

namespace orvia {

// A configuration record: a plain value that writes itself as JSON text.
// Records hold no lock; whoever shares one between threads guards it.
struct conf_base {
  // The record's JSON text, UTF-8 without byte-order mark, exactly as the
  // configuration files hold it.
  virtual std::string to_string() const = 0;
  virtual ~conf_base() = default;
};

}  // namespace orvia
