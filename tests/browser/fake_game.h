// A fake farm game on three loopback hosts, for the browser's scenario
// tests: the operator's login host 127.0.0.2 (the login page under
// "/cgi-bin/login"), the maker's web host 127.0.0.3 (the wrapper script) and
// the game host 127.0.0.4 (the game's CGI calls and "/report", where test
// pages report what js_callback received: one request per call with the
// query parameters n (a running number), cmd, status and data).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"

namespace browser_test {

struct page_report {
  int n = 0;
  std::string cmd;
  std::string status;
  std::string data;
};

// %XX and '+' undone.
inline std::string url_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

// The report script a test page includes: report(cmd, status, data) sends
// one numbered request to the game host's "/report".
inline std::string report_script(const std::string& report_url) {
  return "var reportCount = 0;\n"
         "function report(cmd, status, data) {\n"
         "  var i = new Image();\n"
         "  i.src = '" + report_url + "?n=' + (++reportCount) + '&cmd=' + encodeURIComponent(cmd) +\n"
         "      '&status=' + encodeURIComponent(status) + '&data=' + encodeURIComponent(data || '');\n"
         "  (window.keep = window.keep || []).push(i);\n"
         "}\n";
}

// Script statements that load the script at `url` once a server serves it:
// asked again every 100 ms (each time at a new address, so no cache keeps
// the "not found") until it loads.
inline std::string load_script_once_served(const std::string& url) {
  return "(function wait() {\n"
         "  var s = document.createElement('script');\n"
         "  s.src = '" + url + "?' + Date.now();\n"
         "  s.onerror = function () { s.remove(); setTimeout(wait, 100); };\n"
         "  document.head.appendChild(s);\n"
         "})();\n";
}

// A reply of HTML text (UTF-8), as the game's hosts send their pages and
// their interfaces' answers.
inline test_support::http_reply html_reply(const std::string& text) {
  test_support::http_reply r = test_support::http_reply::text(200, text);
  r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

// A reply of script text, as the game's hosts send their scripts.
inline test_support::http_reply script_reply(const std::string& text) {
  test_support::http_reply r = test_support::http_reply::text(200, text);
  r.headers.push_back({"Content-Type", "application/javascript"});
  return r;
}

class fake_game {
 public:
  fake_game() { game.route("/report", test_support::http_reply::text(204, "")); }

  // The reports so far, in their running order.
  std::vector<page_report> reports() const {
    std::vector<page_report> out;
    for (const auto& r : game.requests()) {
      if (r.path() != "/report") continue;
      page_report p;
      p.n = std::atoi(r.query_value("n").c_str());
      p.cmd = url_decoded(r.query_value("cmd"));
      p.status = url_decoded(r.query_value("status"));
      p.data = url_decoded(r.query_value("data"));
      out.push_back(p);
    }
    std::sort(out.begin(), out.end(), [](const page_report& a, const page_report& b) { return a.n < b.n; });
    return out;
  }
  std::string report_url() const { return game.url("/report"); }

  test_support::http_test_server login{"127.0.0.2"};
  test_support::http_test_server web{"127.0.0.3"};
  test_support::http_test_server game{"127.0.0.4"};
};

}  // namespace browser_test
