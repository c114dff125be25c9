// The cube download task against a local download host: a signed package
// installed end to end and loaded as the cube host loads it, the failure
// table, the stale install folder, the existing runtime library, and two
// installs of one version at once.
#include "core/cube/cube_download_task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "common/orvia_err.h"
#include "core/cube/zip_utls.h"
#include "core/host/com_cube_agent.h"
#include "platform/com/inproc_server.h"
#include "tests/core/cube/install_test_env.h"

namespace {

using install_test::install_env;
using install_test::package_of;
using install_test::read_bytes;
using install_test::signed_cube;
namespace fs = std::filesystem;

// The value is arbitrary: the test cube's DllGetClassObject ignores the class it is asked for and
// looks only at the interface id.
const IID kAnyClass = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};

// Turns the wide message into UTF-8 so that it can be searched for the narrow literals below, the
// Chinese ones included.
std::string message_of(const orvia::orvia_err& e) { return platform::wide_to_utf8(e.msg()); }

TEST_F(install_env, signed_package_is_installed_announced_and_loads_as_an_in_process_server) {
  const std::string url = serve_signed("Weather", "1.0");
  orvia::cube_item item = entry("Weather", "1.0", url);
  orvia::cube_download_task task(&item, true);

  EXPECT_TRUE(task.execute(&log.holder));

  const std::string library = runtime_library("Weather", "1.0");
  ASSERT_TRUE(fs::exists(library));
  // The runtime copy must be byte for byte the library that was signed and packed.
  EXPECT_EQ(read_bytes(library), read_bytes(install_test::test_cube_library()));
  EXPECT_TRUE(fs::exists(install_folder("Weather", "1.0") + "/Weather.so"));
  EXPECT_TRUE(fs::exists(modules() + "Weather-1.0.7z"));
  EXPECT_TRUE(fs::exists(cache() + "Weather-1.0.7z"));
  EXPECT_EQ(staging_left(), 0);
  ASSERT_EQ(announcements_seen(), 1u);
  // Compares addresses: the signal hands on the caller's own entry, not a copy of it.
  EXPECT_EQ(announced[0], &item);
  EXPECT_TRUE(logged("[dbg: orvia::cube_download_task::execute] : download exectue start.........."));
  EXPECT_TRUE(logged("download file:" + url));
  EXPECT_TRUE(logged("unzip to :" + modules() + "Weather-1.0.7z"));

  // The host loads the runtime library as an in-process server.
  platform::inproc_server server(library);
  ASSERT_TRUE(server.loaded()) << server.error();
  IClassFactory* factory = nullptr;
  ASSERT_EQ(server.get_class_object(kAnyClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  ASSERT_NE(factory, nullptr);
  // The class object starts with a count of 0 and get_class_object raised it to 1, so this Release
  // gives 0. A higher number would mean a reference was left behind while loading.
  EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(install_env, installed_cube_is_loaded_by_the_cube_agent_from_the_runtime_folder) {
  // A package carrying a real cube (the hosting tests' recording cube),
  // installed end to end and then loaded the way the cube bar loads it.
  const std::string calls = work.path() + "/calls.log";
  // The recording cube learns from this variable where to write its calls, so it is set before the
  // library is loaded and removed once the agent is gone.
  ASSERT_EQ(::setenv("VELMORA_TEST_CUBE_LOG", calls.c_str(), 1), 0);
  const std::string package =
      package_of(signed_cube("Clock", signer, read_bytes(HOST_RECORDING_CUBE)), work.path());
  const std::string url = serve("Clock-2.1.7z", package);
  orvia::cube_item item = entry("Clock", "2.1", url);
  orvia::cube_download_task task(&item, true);
  ASSERT_TRUE(task.execute(&log.holder));
  ASSERT_TRUE(fs::exists(runtime_library("Clock", "2.1")));

  orvia::cube_conf place;
  {
    // The four numbers come back in the recorded line "load 1,2,3,4", which proves that the
    // control values reach the cube.
    orvia::com_cube_agent agent(&item, &place, orvia::cube_ctrl{1, 2, 3, 4});
    std::wstring folder = conf()->runtime_path();
    ASSERT_NO_THROW(agent.instance(folder));
    // Two folders are in play: instance() gets the runtime folder, where the library lies, and
    // load() gets the cube's own install folder below the modules path.
    std::wstring cube_folder = conf()->modules_path() + L"Clock-2.1";
    EXPECT_TRUE(agent.load(cube_folder));
    EXPECT_TRUE(agent.unload());
  }
  ::unsetenv("VELMORA_TEST_CUBE_LOG");
  const std::string recorded = read_bytes(calls);
  // The runtime library is named with an underscore, "Clock_2.1.so", while the install folder and
  // the package use a hyphen, "Clock-2.1".
  EXPECT_NE(recorded.find("Clock_2.1.so load 1,2,3,4"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("Clock_2.1.so unload"), std::string::npos) << recorded;
}

TEST_F(install_env, second_run_without_announce_downloads_nothing_and_fires_no_signal) {
  const std::string url = serve_signed("Weather", "1.0");
  orvia::cube_item item = entry("Weather", "1.0", url);
  orvia::cube_download_task(&item, true).execute(nullptr);
  // Only the runtime copy is removed and the install folder stays, so the second run has something
  // to restore without needing the network.
  fs::remove(runtime_library("Weather", "1.0"));

  EXPECT_TRUE(orvia::cube_download_task(&item, false).execute(nullptr));

  // The count is still 1 after two runs, so the restored runtime library came from the install
  // folder.
  EXPECT_EQ(cloud.server.hits("/pkg/Weather-1.0.7z"), 1u);
  EXPECT_TRUE(fs::exists(runtime_library("Weather", "1.0")));
  // The one signal is from the first run; the second task was made with false and stays silent.
  EXPECT_EQ(announcements_seen(), 1u);
}

// Each row serves one faulty package, address or key and names a part of the expected message. The
// checks after the run are the same for all rows: nothing installed, nothing left in staging, no
// signal, and the file outside untouched.
TEST_F(install_env, failures_leave_no_library_no_install_folder_and_no_signal) {
  // This key pair is never made the trusted one, so its signatures are well formed but come from
  // an unknown publisher.
  install_test::publisher stranger;
  const std::string library = read_bytes(install_test::test_cube_library());
  const std::string pack_dir = work.path() + "/inside";
  fs::create_directories(pack_dir);
  // The target that the '..', absolute and link entries point at. Its text is compared after every
  // row, so an entry that wrote through to it would show.
  install_test::write_bytes(work.path() + "/evil", "outside");

  struct failure {
    const char* name;
    // A function, so that a package is built and served only when its row runs.
    std::function<std::string()> url;  // serves the package, gives its URL
    const char* key;
    const char* message;      // a part of the error's message
    const char* not_message;  // a text it must not hold, or ""
  };
  const failure cases[] = {
      {"404", [&] { return cloud.server.url("/pkg/missing.7z"); }, "Weather",
       "download pkg file error, [ http://127.0.0.1", ""},
      {"signed by a stranger",
       [&] { return serve("a.7z", package_of(signed_cube("Weather", stranger), work.path())); }, "Weather",
       "签名验证失败", ""},
      {"no signature file",
       [&] { return serve("b.7z", package_of({{"Weather.so", library}}, work.path())); }, "Weather", "签名验证失败",
       ""},
      {"changed after signing",
       [&] {
         // The signature is made first and one byte is added to the library afterwards, so the
         // signature file is present but belongs to other bytes.
         auto files = signed_cube("Weather", signer);
         files["Weather.so"] += "x";
         return serve("c.7z", package_of(files, work.path()));
       },
       "Weather", "签名验证失败", ""},
      {"'..' entry",
       [&] {
         // 7zr stores the path as given with -spf; it is packed from a
         // folder next to the outside file.
         const std::string before = fs::current_path().string();
         // 7zr must run inside pack_dir for the relative name "../evil" to mean the file in the
         // work folder. The working folder belongs to the whole process, so it is put back before
         // the row goes on.
         fs::current_path(pack_dir);
         auto files = signed_cube("Weather", signer);
         for (const auto& f : files) install_test::write_bytes(pack_dir + "/" + f.first, f.second);
         const std::string archive = work.path() + "/dots.7z";
         std::string out;
         platform::run_and_wait("7zr", {"a", archive, "-spf", "-bd", "Weather.so", "Weather.so.sig", "../evil"}, &out);
         fs::current_path(before);
         return serve("d.7z", read_bytes(archive));
       },
       "Weather", "'..' in path: ../evil", ""},
      {"absolute entry",
       [&] {
         const std::string archive = work.path() + "/absolute.7z";
         std::string out;
         platform::run_and_wait("7zr", {"a", archive, "-spf", "-bd", work.path() + "/evil"}, &out);
         return serve("e.7z", read_bytes(archive));
       },
       "Weather", "absolute path: /", ""},
      {"link entry",
       [&] {
         const std::string folder = work.path() + "/linked";
         // The library and its signature are valid here, so the link is the only thing that can
         // make the package fail.
         for (const auto& f : signed_cube("Weather", signer)) install_test::write_bytes(folder + "/" + f.first, f.second);
         fs::create_symlink(work.path() + "/evil", folder + "/link");
         const std::string archive = work.path() + "/linked.7z";
         install_test::pack(folder, archive, {"-snl"});
         return serve("f.7z", read_bytes(archive));
       },
       "Weather", "link: link", ""},
      {"7zr failing on a broken archive", [&] { return serve("g.7z", "this is no 7z archive"); }, "Weather",
       "exit status 2", "没有找到相应的Dll"},
      {"library not in the package",
       [&] { return serve("h.7z", package_of({{"readme.txt", "hi"}}, work.path())); }, "Weather",
       "安装失败，没有找到相应的Dll", ""},
      {"library in a sub-folder",
       [&] { return serve("i.7z", package_of({{"lib/Weather.so", library}}, work.path())); }, "Weather",
       "安装失败，没有找到相应的Dll", ""},
      {"file URL", [&] { return std::string("file://") + work.path() + "/evil"; }, "Weather",
       "only http and https", ""},
      {"unsafe key", [&] { return serve_signed("Weather", "1.0"); }, "../Weather", "不合法", ""},
  };
  for (const failure& c : cases) {
    SCOPED_TRACE(c.name);
    // Signals add up over the rows, so each row compares with the count from just before its own
    // run.
    const std::size_t before = announcements_seen();
    orvia::cube_item item = entry(c.key, "1.0", c.url());
    try {
      orvia::cube_download_task(&item, true).execute(&log.holder);
      // ADD_FAILURE records the failure and lets the remaining rows run, where FAIL would leave
      // the test.
      ADD_FAILURE() << "installed";
    } catch (const orvia::orvia_err& e) {
      EXPECT_NE(message_of(e).find(c.message), std::string::npos) << message_of(e);
      // Rows with "" are skipped because searching for an empty text finds it at position 0, which
      // would fail the check. The broken archive uses this field: its error must name 7zr's exit
      // status and not claim that the library is missing.
      if (*c.not_message) {
        EXPECT_EQ(message_of(e).find(c.not_message), std::string::npos) << message_of(e);
      }
    }
    // The names are those of the plain key "Weather" in every row, also in the one that asks for
    // "../Weather".
    EXPECT_FALSE(fs::exists(runtime_library("Weather", "1.0")));
    EXPECT_FALSE(fs::exists(install_folder("Weather", "1.0")));
    EXPECT_EQ(staging_left(), 0);
    EXPECT_EQ(announcements_seen(), before);
    EXPECT_EQ(read_bytes(work.path() + "/evil"), "outside");
    // An entry "../evil" unpacked in an install folder directly below modules() would land here.
    EXPECT_FALSE(fs::exists(modules() + "evil"));
    // modules() ends with a slash, so the first parent_path only drops that slash and the second
    // goes up one folder. This looks for an entry that climbed out of the modules folder itself.
    EXPECT_FALSE(fs::exists(fs::path(modules()).parent_path().parent_path() / "evil"));
  }
}

TEST_F(install_env, download_failure_message_names_url_and_http_status) {
  const std::string url = cloud.server.url("/pkg/missing.7z");
  orvia::cube_item item = entry("Weather", "1.0", url);
  try {
    orvia::cube_download_task(&item, true).execute(&log.holder);
    FAIL() << "installed";
  } catch (const orvia::nimbra_err& e) {
    // rfind with start position 0 can only match at the beginning, so this requires the message to
    // start with the text, not merely to hold it.
    EXPECT_EQ(message_of(e).rfind("download pkg file error, [ " + url + "]  reson:", 0), 0u) << message_of(e);
    EXPECT_NE(message_of(e).find("net code : 404"), std::string::npos) << message_of(e);
  }
  EXPECT_TRUE(logged("[err: orvia::cube_download_task::execute] : download pkg file error, [ " + url));
}

TEST_F(install_env, stale_install_folder_without_its_library_is_recovered) {
  // The install folder exists but holds no Weather.so, as after an install that was cut short.
  install_test::write_bytes(install_folder("Weather", "1.0") + "/left-over.part", "half");
  orvia::cube_item item = entry("Weather", "1.0", serve_signed("Weather", "1.0"));

  EXPECT_TRUE(orvia::cube_download_task(&item, true).execute(&log.holder));

  EXPECT_TRUE(fs::exists(install_folder("Weather", "1.0") + "/Weather.so"));
  // The left-over is gone, so the folder was replaced and not just filled up with the package's
  // files.
  EXPECT_FALSE(fs::exists(install_folder("Weather", "1.0") + "/left-over.part"));
  EXPECT_TRUE(fs::exists(runtime_library("Weather", "1.0")));
  EXPECT_EQ(announcements_seen(), 1u);
}

TEST_F(install_env, existing_runtime_library_is_not_overwritten) {
  // Plants other bytes under the runtime name while there is no install folder, so the task still
  // has to download and unpack.
  install_test::write_bytes(runtime_library("Weather", "1.0"), "the library in use");
  orvia::cube_item item = entry("Weather", "1.0", serve_signed("Weather", "1.0"));

  EXPECT_TRUE(orvia::cube_download_task(&item, true).execute(nullptr));

  // The planted bytes stay, yet the run counts as a success: the package is fetched once and the
  // cube announced.
  EXPECT_EQ(read_bytes(runtime_library("Weather", "1.0")), "the library in use");
  EXPECT_EQ(cloud.server.hits("/pkg/Weather-1.0.7z"), 1u);
  EXPECT_EQ(announcements_seen(), 1u);
}

TEST_F(install_env, installed_folder_with_unsigned_library_is_not_copied_to_runtime) {
  // The folder holds the library but no Weather.so.sig. With the library there it counts as
  // installed, so the signature has to be checked again before the copy to the runtime folder.
  install_test::write_bytes(install_folder("Weather", "1.0") + "/Weather.so", "unsigned");
  orvia::cube_item item = entry("Weather", "1.0", serve_signed("Weather", "1.0"));

  EXPECT_THROW(orvia::cube_download_task(&item, true).execute(nullptr), orvia::brenmar_err);

  EXPECT_FALSE(fs::exists(runtime_library("Weather", "1.0")));
  // A good package is on offer, but the task raises an error instead of fetching it to replace the
  // folder.
  EXPECT_EQ(cloud.server.hits("/pkg/Weather-1.0.7z"), 0u);
  EXPECT_EQ(announcements_seen(), 0u);
}

TEST_F(install_env, two_installs_of_one_version_at_once_run_one_after_the_other) {
  orvia::cube_item first = entry("Weather", "1.0", serve_signed("Weather", "1.0"));
  // Each thread gets an entry of its own, so the two tasks share only the files on disk and the
  // server.
  orvia::cube_item second = first;
  // Each thread writes its own element and both are read only after the joins, so no lock is
  // needed.
  bool results[2] = {false, false};
  std::thread a([&] { results[0] = orvia::cube_download_task(&first, true).execute(nullptr); });
  std::thread b([&] { results[1] = orvia::cube_download_task(&second, true).execute(nullptr); });
  a.join();
  b.join();

  EXPECT_TRUE(results[0]);
  EXPECT_TRUE(results[1]);
  // The run that comes second finds the finished install folder and does not download again, yet
  // both runs return true and both announce.
  EXPECT_EQ(cloud.server.hits("/pkg/Weather-1.0.7z"), 1u);
  EXPECT_EQ(read_bytes(runtime_library("Weather", "1.0")), read_bytes(install_test::test_cube_library()));
  EXPECT_EQ(announcements_seen(), 2u);
  EXPECT_EQ(staging_left(), 0);
}

}  // namespace
