// The wrapper of the 7-Zip console program `7zr` (Debian's p7zip), which
// packs and unpacks the cubes' 7z packages. The program is looked up beside
// the running program first, then on PATH. It is started with an argument
// vector, never through a shell, and waited for; its exit status decides:
// 0 is success, 1 a warning that is logged, anything else (or a program that
// cannot start) raises orvia::brenmar_err naming the status.
//
// Before unpacking, the archive is listed and refused when an entry's path
// is absolute, holds a ".." component or the entry is a link; after
// unpacking, a link found in the destination is refused as well.
//
// Log lines go to the calling thread's log (thread context "xlog"); a thread
// without one logs nothing. Thread-safe: no shared state.
#pragma once

#include <string>

class CULMETH_API zip_utls {
 public:
  // 7zr beside the running program when it is there, else the first on
  // PATH; when neither exists, the command stays "7zr" and every operation
  // fails with "cannot start".
  zip_utls();
  // `folder` + "/7zr".
  explicit zip_utls(const std::wstring& folder);

  // The program path as found (UTF-8).
  const std::string& command() const { return command_; }

  // Unpacks `package` into the folder `destination` (created by 7zr when
  // missing) with full paths, overwriting without asking. True on success;
  // failures raise orvia::brenmar_err.
  bool unzip(const std::wstring& package, const std::wstring& destination);
  // Packs the content of the folder `source` into `archive`. As unzip.
  bool zip_dir(const std::wstring& source, const std::wstring& archive);

 private:
  std::string command_;
};
