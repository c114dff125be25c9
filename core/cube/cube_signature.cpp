/*
 * Reads the publisher keys from the settings and hands them with the library path to the
 * platform's detached-signature check; key parsing and Ed25519 verification are delegated to
 * platform functions.
 */
#include "core/cube/cube_signature.h"

#include "platform/settings.h"
#include "platform/signature.h"

namespace orvia {

std::vector<std::string> parse_publisher_keys(const std::string& text, std::vector<std::string>* rejected) {
  return platform::parse_ed25519_keys(text, rejected);
}

std::vector<std::string> trusted_publisher_keys() {
  return parse_publisher_keys(platform::setting("cube_publisher_keys"));
}

bool ed25519_signed_by_any(const std::string& message, const std::string& signature,
                           const std::vector<std::string>& keys) {
  return platform::ed25519_signed_by_any(message, signature, keys);
}

std::string check_cube_signature(const std::string& library_path) {
  const std::vector<std::string> keys = trusted_publisher_keys();
  // Without a configured key the check ends here with a reason, so the result cannot be "".
  if (keys.empty()) return "no trusted publisher key is configured";
  return platform::check_detached_signature(library_path, keys);
}

}  // namespace orvia
