// The platform line, for the tests both lines share.
#pragma once

#include <boost/shared_ptr.hpp>

#include "bus/brenmar/notice_msg.h"
#include "bus/brenmar/notice_queue.h"
#include "bus/brenmar/notice_store_svc.h"

namespace line_test {

// Level 3 and the callback are fixed; the time is the caller's, so a test decides how its notices
// are ordered.
inline boost::shared_ptr<orvia::notice_msg> make_notice(std::int64_t time, const std::wstring& from,
                                                        const std::wstring& title, const std::wstring& content = L"") {
  return boost::shared_ptr<orvia::notice_msg>(new orvia::notice_msg(time, from, 3, title, content, L"cb"));
}

// Uses the constructor without a time, which stamps the current one, so occur_time is not known in
// advance.
inline boost::shared_ptr<orvia::notice_msg> make_notice_now(const std::wstring& title) {
  return boost::shared_ptr<orvia::notice_msg>(new orvia::notice_msg(L"cube", 1, title, L"text", L""));
}

}  // namespace line_test
