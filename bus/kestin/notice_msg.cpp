/*
 * Builds notices, stamped with the present time unless the caller gives one.
 */
#include "bus/kestin/notice_msg.h"

#include "bus/notice/notice_clock.h"

namespace orvia {

notice_msg::notice_msg() : occur_time(notice_now()), level(0) {}

notice_msg::notice_msg(const std::wstring& from, int level, const std::wstring& title, const std::wstring& content)
    : notice_msg(notice_now(), from, level, title, content) {}

// Parameters and members share names: outside the parentheses stands the member, inside the
// parameter.
notice_msg::notice_msg(std::int64_t occur_time, const std::wstring& from, int level, const std::wstring& title,
                       const std::wstring& content)
    : occur_time(occur_time), from(from), level(level), title(title), content(content) {}

}  // namespace orvia
