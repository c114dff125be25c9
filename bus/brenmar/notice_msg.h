// A notice for the user of the platform (an upgrade offer, a message a cube
// posts) and a list of notices read back from the notice store.
// Plain copyable values; not thread-safe.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "common/type_defs.h"

namespace orvia {

struct DORVEEN_API notice_msg : smart_def<notice_msg> {
  // Which notices the store selects by sender.
  enum notice_type {
    all_notices = 0,    // every notice (so does any value but 1 and 2)
    own_notices = 1,    // the platform's own: from is exactly "brenmar"
    other_notices = 2,  // every other sender
  };

  // Time now, every text empty, level 0.
  notice_msg();
  // The five values; the time is now.
  notice_msg(const std::wstring& from, int level, const std::wstring& title, const std::wstring& content,
             std::wstring callback);
  notice_msg(std::int64_t occur_time, const std::wstring& from, int level, const std::wstring& title,
             const std::wstring& content, std::wstring callback);

  // The six-value notice held by a shared pointer whose bookkeeping (the
  // count and the deleter) is this library's code, so that the notice may
  // outlive the module that made it: the cube socket is unloaded while its
  // notices still wait in the queue.
  static boost::shared_ptr<notice_msg> create(std::int64_t occur_time, const std::wstring& from, int level,
                                              const std::wstring& title, const std::wstring& content,
                                              std::wstring callback);

  std::int64_t occur_time;  // seconds since 1970-01-01 UTC
  std::wstring from;        // sender: "brenmar" for the platform's own notices
  int level;                // as the sender gives it
  std::wstring title;
  std::wstring content;
  std::wstring callback;  // what the sender attaches; never stored
};

// Notices in the order the store's list gives them.
typedef std::vector<boost::shared_ptr<notice_msg>> notice_msg_list;

}  // namespace orvia
