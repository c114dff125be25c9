// The link to one loaded document, through which a page controller
// registers the page's commands and calls into the page. One link per
// completed document: building it makes a new UI handler (with a new,
// empty command socket) and makes it the document's handler, so the page's
// window.external, message boxes and context menu go to it.
//
// The link holds a counted reference to the handler; the control keeps
// another until the next document's link replaces it. The commands belong
// to the document shown when the link was built: the control drops them as
// soon as it starts loading another document, and only that document's
// main frame reaches them (calls from elsewhere are refused and logged).
// invoid_js and exec_script wait for the page's answer while the GUI loop
// keeps running; a command the page calls meanwhile waits its turn.
// Thread-safety: GUI thread only.
#pragma once

#include <boost/function.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/cube_ui/cube_ie.h"
#include "browser/cube_ui/op_support_plugin.h"

namespace cube_ui {

class html_doc_cooperate {
 public:
  // Keeps `ie` (which must outlive the link) and a reference to `handler`,
  // and makes the handler the document's.
  html_doc_cooperate(cube_ie& ie, op_support_plugin* handler);
  ~html_doc_cooperate();
  html_doc_cooperate(const html_doc_cooperate&) = delete;
  html_doc_cooperate& operator=(const html_doc_cooperate&) = delete;

  // Adds the command to the socket's table (a name already there keeps its
  // first handler); the page knows it at once.
  void reg_cmd(const std::wstring& name, boost::function<void(std::vector<std::wstring>*)> handler);

  // Calls the page's global function `name` with the strings as its
  // arguments, in order, in the link's own document; the result is dropped.
  // Throws orvia::run_err "cant't load java script" when there is no
  // document or the control no longer shows the link's,
  // orvia::logic_err "invoid_js error!" when the page has no such function,
  // orvia::run_err "JS error!" when it throws.
  void invoid_js(const std::wstring& name, std::vector<std::wstring>* args);

  // Runs the code in the page's window; the result is dropped. Throws
  // orvia::orvia_err (empty message) when the code fails or the language is
  // not a script language of the page.
  void exec_script(const std::wstring& code, const std::wstring& language);

  op_support_plugin* handler() const { return handler_; }

 private:
  void publish_commands();

  cube_ie& ie_;
  op_support_plugin* handler_;  // counted reference
  std::uint64_t link_ = 0;      // the control's command link of this document
};

// A link for the document the control shows now, with a new
// ie_extend_plugin.
std::shared_ptr<html_doc_cooperate> make_doc_cooperate(cube_ie& ie);

}  // namespace cube_ui
