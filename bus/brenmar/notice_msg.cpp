/*
 * Builds notices through a chain of constructors: the five-value one adds the current time and
 * delegates to the six-value one, which create() also uses.
 */
#include "bus/brenmar/notice_msg.h"

#include "bus/notice/notice_clock.h"

namespace orvia {

notice_msg::notice_msg() : occur_time(notice_now()), level(0) {}

notice_msg::notice_msg(const std::wstring& from, int level, const std::wstring& title, const std::wstring& content,
                       std::wstring callback)
    : notice_msg(notice_now(), from, level, title, content, std::move(callback)) {}

// In each pair the outer name is the field and the inner one the parameter. The callback arrives
// by value and is moved.
notice_msg::notice_msg(std::int64_t occur_time, const std::wstring& from, int level, const std::wstring& title,
                       const std::wstring& content, std::wstring callback)
    : occur_time(occur_time), from(from), level(level), title(title), content(content), callback(std::move(callback)) {}

boost::shared_ptr<notice_msg> notice_msg::create(std::int64_t occur_time, const std::wstring& from, int level,
                                                 const std::wstring& title, const std::wstring& content,
                                                 std::wstring callback) {
  // Kept out of the header: inlined there, the deleter would belong to the calling module.
  return boost::shared_ptr<notice_msg>(new notice_msg(occur_time, from, level, title, content, std::move(callback)));
}

}  // namespace orvia
