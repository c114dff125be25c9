// Types that the signal hubs' signatures name and whose owners sit above the
// bus (the cube bar, the architect). Declared here once, so the hubs, their
// senders and their listeners agree on them.
#pragma once

namespace layout {
// A command id of the host's cube bar: each box holds four consecutive ids,
// counted from 10000.
typedef int cmd_t;
}  // namespace layout

namespace orvia {

class task;

namespace task_def {
// How accept_realtime_task runs a task: 1 runs it on the real-time unit;
// every other value is refused.
enum task_run_t { realtime_run = 1 };
}  // namespace task_def

}  // namespace orvia
