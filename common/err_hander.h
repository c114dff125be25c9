// Guarded calls: run a callable at an edge where work enters a component (a
// task body, a callback, a command, a COM call), catch whatever it throws,
// log it at error level and turn it into a plain result. Nothing ever leaves
// a guarded call. A null log suppresses the lines, never the result.
// Thread-safe: no state; lines are serialized by the log.
#pragma once

#include <boost/function.hpp>
#include <string>

#include "common/err_prompt.h"
#include "platform/context/xlogger.h"

namespace orvia {

class err_hander {
 public:
  // Logs "jscmd: " + command at debug level, then runs fn(arg); its result
  // is dropped.
  static void jscmd_call(const char* command, boost::function<int(int)> fn, int arg, xlogger_holder* log);

  // fn's result, or false when it threw.
  static bool com_call_proc(boost::function<bool()> fn, xlogger_holder* log);

  // True when fn returned normally. When it threw: logs the failure, fills
  // the error box (summary, detail) and shows it, then answers false. A null
  // box only logs; a box whose own calls throw is given up quietly.
  static bool call_proc(boost::function<void()> fn, err_prompt* box, xlogger_holder* log);

  // The same without an error box.
  static bool call_proc(boost::function<void()> fn, xlogger_holder* log);

  // call_proc on a copy of fn, its result dropped.
  static void call_proc_void(boost::function<void()> fn, xlogger_holder* log);

};

}  // namespace orvia
