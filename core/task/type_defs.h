// The type-name carriers that the engine's classes derive from. They hold no
// data and no virtual operation; each only names the shared pointer and
// vector types of the class that instantiates it:
//
//   orvia::task::sptr                      boost::shared_ptr<orvia::task>
//   orvia::task::sptr_vector_t             std::vector<orvia::task::sptr>
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <vector>

// The engine's classes keep default visibility although the engine is a
// static library of hidden symbols: every deliverable that compiles it in
// offers the task bases in its API, and a task's type information must be
// one and the same in every module (a worker casts tasks that another
// library made).
#define ORVIA_TASK_API __attribute__((visibility("default")))

namespace orvia {

// Marks an abstract interface.
template <class T>
struct interface_base {};

// The shared and weak pointer types of T.
template <class T>
struct smart_def {
  typedef boost::shared_ptr<T> sptr;
  typedef boost::weak_ptr<T> wptr;
};

// A vector of plain pointers to T.
template <class T>
struct vector_def {
  typedef std::vector<T*> vector_t;
};

// A vector of shared pointers to T.
template <class T>
struct sptr_vector {
  typedef std::vector<boost::shared_ptr<T>> sptr_vector_t;
};

}  // namespace orvia
