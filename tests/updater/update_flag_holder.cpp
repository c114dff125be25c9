// Publishes the updater's one-byte "ask first" mapping and holds it, as a
// starter of the updater does: update_flag_holder BYTE (a number 0-255).
// Prints "ready" once the mapping is live and holds it until stdin closes.
#include <cstdlib>
#include <iostream>
#include <string>

#include "updater/update_flag.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: update_flag_holder BYTE\n";
    return 2;
  }
  const std::string byte(1, static_cast<char>(std::atoi(argv[1])));
  platform::named_mapping mapping(pallisk::kAskFlagMapping, byte);
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
