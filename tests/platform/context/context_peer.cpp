// A second process for the context tests. Commands:
//   ipc-get KEY         prints the text stored under KEY; exit 1 when absent
//   ipc-set KEY TEXT    stores TEXT under KEY
#include <iostream>
#include <string>

#include "platform/context/ipc_context.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  const std::wstring key = platform::utf8_to_wide(argv[2]);
  if (command == "ipc-get") {
    std::wstring text;
    if (!orvia::ipc::context::ins().get_impl(key, text)) return 1;
    std::cout << platform::wide_to_utf8(text);
    return 0;
  }
  if (command == "ipc-set" && argc == 4) {
    orvia::ipc::context::ins().set_impl(key, platform::utf8_to_wide(argv[3]));
    return 0;
  }
  return 2;
}
