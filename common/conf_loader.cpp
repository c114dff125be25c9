#include "common/conf_loader.h"

#include <boost/any.hpp>

#include "bus/json/json_parse.h"
#include "common/orvia_err.h"
#include "platform/text.h"

namespace orvia {

json::value parse_conf_text(const std::string& text, const std::wstring& file) {
  json::value root = json::json_parse(text);
  // The reader gives an empty value for anything that is not one object.
  if (!root || root->empty()) throw conf_err((L"load conf failed! content : " + file).c_str());
  return root;
}

void throw_conf_reader_failure(const std::exception& failure, const std::wstring& file) {
  const std::wstring text = L"解析json内容失败! " + platform::utf8_to_wide(failure.what()) + L" : " + file;
  throw conf_err(text.c_str());
}

}  // namespace orvia
