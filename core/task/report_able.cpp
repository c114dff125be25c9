/*
 * The cast is made once, at construction; a null task or one without a report side answers false
 * and empty text.
 */
#include "core/task/report_able.h"

#include "core/task/task.h"

namespace orvia {

report_agent::report_agent(const boost::shared_ptr<task>& target) : target_(dynamic_cast<report_able*>(target.get())) {}

bool report_agent::need_report() { return target_ != nullptr && target_->need_report(); }

std::wstring report_agent::report() { return target_ ? target_->report() : std::wstring(); }

}  // namespace orvia
