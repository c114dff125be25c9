// The local cloud of the stand-in host's tests: the liveness page, the
// userLogin of one user, a catalogue of one signed cube (the recording test
// cube, packed by 7zr and signed by the tests' own publisher) and the host
// program's entry of the updater catalogue (type 2).
#pragma once

#include <mutex>
#include <string>

#include "tests/cloud/cloud_test_env.h"
#include "tests/core/cube/cube_package_kit.h"
#include "tests/support/child_process.h"

namespace host_test {

struct local_cloud {
  test_support::http_test_server server;
  test_support::temp_folder work;
  install_test::publisher signer;
  std::string host_version = "0.0.0.1";  // the updater catalogue's host program

  explicit local_cloud(const std::string& cube_library) {
    cloud_test::point_services_at(server.base_url());
    signer.trust();
    server.route("/live.html", test_support::http_reply::text(200, "gg"));
    const std::string package = install_test::package_of(
        install_test::signed_cube("Rec", signer, install_test::read_bytes(cube_library)), work.path());
    server.route("/pkg/Rec-1.0.7z", test_support::http_reply::text(200, package));
    server.route("/svc.php", [this](const test_support::http_request_record& request) {
      const std::string fun = request.query_value("fun");
      if (fun == "userLogin") {
        const std::string user = request.query_value("username");
        if (user == "nouser") return test_support::http_reply::text(200, R"({"result":"true","data":{}})");
        if (user == "user0") return test_support::http_reply::text(200, R"({"result":"true","data":{"id":"0"}})");
        if (user == "chatty") return test_support::http_reply::text(200, chatty_refusal());
        if (user == "hang") return never_answered();
        if (user != "u42" || request.query_value("password") != "secret")
          return test_support::http_reply::text(200, R"({"result":"false","data":"bad password"})");
        return test_support::http_reply::text(
            200, R"({"result":"true","data":{"id":"42","username":"u42","password":"x","email":"u42@mail.example",)"
                 R"("create":"2010-03-26 14:05:09"}})");
      }
      if (fun == "getCubeByKey" || fun == "getCubeByKeyVersion") {
        if (request.query_value("key") == "Chatty") return test_support::http_reply::text(200, chatty_page());
        if (request.query_value("key") == "Hang") return never_answered();
        if (request.query_value("key") != "Rec")
          return test_support::http_reply::text(200, R"({"result":"false","data":"no cube"})");
        return test_support::http_reply::text(200, R"({"result":"true","data":)" + rec_entry() + "}");
      }
      if (fun == "getCubeList" && request.query_value("type") == "2") {
        std::lock_guard<std::mutex> guard(mutex);
        if (host_listing_withheld) return test_support::http_reply::text(503, "busy");
        return test_support::http_reply::text(
            200, R"({"result":"true","data":[{"id":1,"key":"velmora","name":"Velmora","version":")" + host_version +
                     R"(","pkg_url":"","icon_url":"","lifestatus":"normal","upgradeforced":0}]})");
      }
      return test_support::http_reply::text(200, R"({"result":"true","data":[]})");
    });
  }

  // About 200 KB of raw bytes where a JSON reply belongs: control
  // characters, terminal escapes, bytes that are no UTF-8, line ends.
  static std::string chatty_page() {
    std::string page;
    while (page.size() < 200000) page += "<html>\x01\x1b[31mred\r\n\xff\xfe\x80 \xe4\xb8\xad\t";
    return page;
  }
  // A refusal whose text is about 200 KB with control characters in it.
  static std::string chatty_refusal() {
    std::string text;
    while (text.size() < 200000) text += "\\u0007bell\\u001b[2J\\n";
    return R"({"result":"false","data":")" + text + "\"}";
  }
  // A cloud call that hangs: the head comes after ten minutes.
  static test_support::http_reply never_answered() {
    test_support::http_reply reply = test_support::http_reply::text(200, R"({"result":"false","data":"late"})");
    reply.how = test_support::http_reply::delivery::slow;
    reply.pause_ms = 600000;
    return reply;
  }

  std::string rec_entry() const {
    return R"({"id":7,"key":"Rec","name":"Recorder","version":"1.0","pkg_url":")" + server.url("/pkg/Rec-1.0.7z") +
           R"(","icon_url":"","lifestatus":"normal","upgradeforced":0})";
  }
  void offer_host_version(const std::string& version) {
    std::lock_guard<std::mutex> guard(mutex);
    host_version = version;
  }

  // While withheld, the host listing answers 503 (a failed call, which the
  // reply cache does not keep).
  void withhold_host_listing(bool withheld) {
    std::lock_guard<std::mutex> guard(mutex);
    host_listing_withheld = withheld;
  }

  std::mutex mutex;  // guards host_version and host_listing_withheld
  bool host_listing_withheld = false;
};

// Reads the host's lines until one starts with "host: " + `start`; returns
// it without the prefix, or "" when the output ended first. `seen` collects
// every line read.
inline std::string await(test_support::running_child& child, const std::string& start, std::string* seen = nullptr) {
  const std::string wanted = "host: " + start;
  for (;;) {
    const std::string line = child.read_line();
    if (seen != nullptr) *seen += line + "\n";
    if (line.compare(0, wanted.size(), wanted) == 0) return line.substr(6);
    if (line.empty() && child.read_line().empty()) return "";
  }
}

}  // namespace host_test
