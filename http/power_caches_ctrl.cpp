/*
 * Prepares the cache folder once, then builds a fresh chain of channel wrappers for each call of
 * make_caches. The strategies and cache layers belong to one chain, while the folder's space
 * object is shared by the file caches of all chains.
 */
#include "http/power_caches_ctrl.h"

#include <boost/make_shared.hpp>

#include "http/cache_bio.h"
#include "http/file_cache.h"
#include "http/interceptor.h"
#include "http/mem_cache.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"

namespace http {

// The initializer of space_ reads cache_dir_, so cache_dir_ must stay declared before it in the
// class.
power_caches_ctrl::power_caches_ctrl(std::wstring cache_dir)
    : cache_dir_(std::move(cache_dir)),
      space_(boost::make_shared<file_cache_space>(platform::native_path(cache_dir_),
                                                  file_cache_space::limits::from_settings())) {
  const std::size_t removed = clean_stale_cache_files(platform::native_path(cache_dir_), kStaleFillAge);
  if (removed > 0) {
    XLOG_INFO(log_ins(log_def::fps_log)) << "removed stale cache files: " << removed;
  }
  // Runs after the removal above, so the stale files are already gone when the folder is measured.
  space_->measure_and_trim();
}

bio_pair power_caches_ctrl::make_caches(boost::asio::io_service& io, boost::shared_ptr<arsync_bio> client,
                                        boost::shared_ptr<arsync_bio> upstream, boost::shared_ptr<request> requ,
                                        boost::shared_ptr<response> resp) {
  boost::shared_ptr<cache_stg> short_stg = boost::make_shared<short_cache_stg>(requ, resp);
  boost::shared_ptr<cache_stg> normal_stg = boost::make_shared<normal_cache_stg>(requ, resp);
  boost::shared_ptr<cache_stg> intercept = boost::make_shared<intercept_stg>(requ, resp);
  boost::shared_ptr<cache> memory = boost::make_shared<mem_cache>(io, short_stg);
  boost::shared_ptr<cache> files = boost::make_shared<file_cache>(io, normal_stg, cache_dir_, space_);
  boost::shared_ptr<cache> blocker = boost::make_shared<interceptor>(io, intercept);
  // Each cache object goes into both a local and a remote wrapper, which is how the two directions
  // of an exchange meet in one layer. Wrapping starts with the file cache; the layer wrapped last
  // becomes the head and is asked first.
  boost::shared_ptr<arsync_bio> local1 = boost::make_shared<local_cache_bio>(client, files);
  boost::shared_ptr<arsync_bio> remote1 = boost::make_shared<remote_cache_bio>(upstream, files);
  boost::shared_ptr<arsync_bio> local2 = boost::make_shared<local_cache_bio>(local1, memory);
  boost::shared_ptr<arsync_bio> remote2 = boost::make_shared<remote_cache_bio>(remote1, memory);
  boost::shared_ptr<arsync_bio> local3 = boost::make_shared<local_cache_bio>(local2, blocker);
  boost::shared_ptr<arsync_bio> remote3 = boost::make_shared<remote_cache_bio>(remote2, blocker);
  return bio_pair(local3, remote3);
}

}  // namespace http
