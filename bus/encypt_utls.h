// The handle callers hold for the password cipher: construct one, make one
// call, let it go. Uses the configured passphrase (setting
// "encypt_passphrase"). Not thread-safe; one object per use.
#pragma once

#include <memory>
#include <string>

namespace orvia {

class encypt_win;

class encypt_utls {
 public:
  encypt_utls();
  ~encypt_utls();
  encypt_utls(const encypt_utls&) = delete;
  encypt_utls& operator=(const encypt_utls&) = delete;

  // See encypt_win::encode and encypt_win::decode.
  std::wstring encode(const std::wstring& text);
  std::wstring decode(const std::wstring& text);

 private:
  std::unique_ptr<encypt_win> _encypt;
};

}  // namespace orvia
