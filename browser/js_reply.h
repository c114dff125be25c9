// How the page controllers answer a page command: the page's script
// function js_callback called with (command, status, data...) through the
// document link.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/cube_ui/html_doc_cooperate.h"

namespace orvia {

// Calls js_callback with `args` on `doc`; nothing when there is no link.
// What invoid_js throws reaches the caller (the command socket logs it).
inline void reply_js(const std::shared_ptr<cube_ui::html_doc_cooperate>& doc, std::vector<std::wstring> args) {
  // `doc` is the controller's own member, which the next document replaces,
  // possibly while the answer is awaited: the link lives until it is sent.
  const std::shared_ptr<cube_ui::html_doc_cooperate> link = doc;
  if (link) link->invoid_js(L"js_callback", &args);
}

}  // namespace orvia
