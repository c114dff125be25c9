// Installs one cube from its catalogue entry: downloads the package (a 7z
// archive) into the cache folder, places it in the modules folder, unpacks
// it into a fresh staging folder with 7zr, checks that the cube's library
// came out of it and carries a valid publisher signature, renames the
// staging folder to the install folder (modules folder + key "-" version),
// and copies the library into the runtime folder under its versioned name,
// from where the cube host loads it. With `announce`, signal 11
// (cube_downloaded) of the hub then tells the platform.
//
// The settings record comes from the process context ("main_conf"), read
// under the environment's records lock (a login rewrites it). Every
// failure raises: nimbra_err for a failed download ("download pkg file
// error, [ <url>]  reson:<trace>"), brenmar_err for a missing package, a
// refused or failing unpack (with 7zr's status), a missing library ("安装失败，
// 没有找到相应的Dll"), a bad signature and an unsafe key, version or URL.
//
// Never queued: callers run `execute` on their own thread, which blocks for
// the one-second wait, the download (600 s at most) and the unpack. Two
// installs of the same key and version in one process run one after the
// other.
#pragma once

#include "common/cube_item.h"
#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class CULMETH_API cube_download_task : public task, public report_task {
 public:
  // `item` is borrowed; the caller keeps it alive while execute runs.
  cube_download_task(cube_item* item, bool announce);

  // True when the cube is installed; failures raise (see above). `log` may
  // be null.
  bool execute(xlogger_holder* log) override;
  // A running download cannot be stopped; true.
  bool stop_execute(bool stop_for_good) override;

 private:
  cube_item* item_;
  bool announce_;
};

}  // namespace orvia
