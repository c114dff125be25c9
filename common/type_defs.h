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

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <map>
#include <string>
#include <vector>

template <class T>
struct interface_base {};

template <class T>
struct smart_def {
  typedef boost::shared_ptr<T> sptr;
  typedef boost::weak_ptr<T> wptr;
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

template <class T>
struct conf_utls : smart_def<T>, vector_def<T>, sptr_vector<T>, sptr_map<std::wstring, T> {};
