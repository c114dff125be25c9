// The type-name carriers that the system's classes derive from. They hold no
// data and no behaviour; each only names types of the class T that
// instantiates it:
//
//   T::sptr, T::wptr     boost::shared_ptr<T>, boost::weak_ptr<T>  (smart_def)
//   T::vector_t          std::vector<T>                             (vector_def)
//   T::sptr_vector_t     std::vector<boost::shared_ptr<T>>          (sptr_vector)
//   T::sptr_map_t        std::map<K, boost::shared_ptr<T>>          (sptr_map)
//
// interface_base marks an abstract interface; conf_utls gives a record all
// of the above, keyed by wide string.
#pragma once

// Records stored in the process context ("main_conf", "run_status", ...) are
// read by other libraries than the one that stored them: they keep default
// visibility, so their type information is one and the same in every module
// of the process (any_cast and dynamic_cast compare it).
#define ORVIA_SHARED_TYPE __attribute__((visibility("default")))

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <map>
#include <string>
#include <vector>

template <class T>
struct ORVIA_SHARED_TYPE interface_base {};

template <class T>
struct ORVIA_SHARED_TYPE smart_def {
  typedef boost::shared_ptr<T> sptr;
  typedef boost::weak_ptr<T> wptr;
};

template <class T>
struct ORVIA_SHARED_TYPE vector_def {
  typedef std::vector<T> vector_t;
};

template <class T>
struct ORVIA_SHARED_TYPE sptr_vector {
  typedef std::vector<boost::shared_ptr<T>> sptr_vector_t;
};

template <class K, class T>
struct ORVIA_SHARED_TYPE sptr_map {
  typedef std::map<K, boost::shared_ptr<T>> sptr_map_t;
};

template <class T>
struct ORVIA_SHARED_TYPE conf_utls : smart_def<T>, vector_def<T>, sptr_vector<T>, sptr_map<std::wstring, T> {};
