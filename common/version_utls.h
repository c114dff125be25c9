// Version texts: cleaning, comparing and splitting them, and reading the
// version that the build writes into each program and shared library.
// Thread-safe: no state.
#pragma once

#include <string>

namespace orvia {

// In place: every "," becomes ".", every space goes, white space at both
// ends is trimmed. "1, 0, 2, 17" becomes "1.0.2.17".
void normalize_version_text(std::wstring& version);

// Compares two "a.b.c.d" texts number by number (so 1.0.0.9 < 1.0.0.10).
// False when either text is empty or when all four numbers are equal. A
// number a text does not supply counts as 0 ("1.2" equals "1.2.0.0"; a text
// that is no version at all, such as "none", counts as 0.0.0.0).
bool version_less(const std::wstring& a, const std::wstring& b);

// Compares two version texts part by part (parts split at "."): two parts
// made only of digits compare as numbers of any length ("10" > "9", "007"
// equals "7"), any other pair compares as text, character code by character
// code. An empty part, and a part one text lacks, counts as "0" ("1.0"
// equals "1.0.0"). Returns
// a negative number when a is older than b, 0 when they are the same
// version, a positive number when a is newer. Any text is accepted.
int compare_version_parts(const std::wstring& a, const std::wstring& b);

// The text before the third "." with the rest as the build:
// "1.2.3.4" -> "1.2.3(build:4)", "1.2" -> "1.2(build:)", "" -> "".
std::wstring version_with_build(std::wstring version);

// The version texts of a program or shared library, read from the version
// block the build wrote into it (doc/version_block.md). A bare file name is
// looked up as a library is (orvia::find_module_file in
// common/version_block.h): the running program's folder first. Each query
// reads the file anew.
class file_version_info {
 public:
  explicit file_version_info(std::wstring path);

  // The file's FileVersion text; "none" when the file, its version block or
  // that text is missing.
  std::wstring file_version() const;
  // The file's ProductName text; "cant not find the Product Name" when the
  // file, its version block or that text is missing.
  std::wstring product_name() const;

 private:
  std::wstring query(const char* key, const wchar_t* fallback) const;

  std::wstring path_;
};

}  // namespace orvia
