/*
 * Cleans, compares and splits version texts, and looks up texts in the version block of a program
 * or library file. There are two separate comparisons: version_less scans at most four integers
 * from each text, while compare_version_parts walks both texts part by part with no limit on their
 * number or length. The file queries share one lookup that answers every failure with the caller's
 * fallback text.
 */
#include "common/version_utls.h"

#include <algorithm>
#include <string_view>

#include "common/scan_ints.h"
#include "common/str_utls.h"
#include "common/version_block.h"

namespace orvia {
namespace {

// The white space of the classic locale.
bool is_classic_space(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

bool all_digits(std::wstring_view part) {
  if (part.empty()) return false;
  for (const wchar_t c : part)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// Numbers are compared as digit texts without their leading zeros (longer
// is greater), so no part can overflow.
int compare_number_parts(std::wstring_view a, std::wstring_view b) {
  // For a part made only of zeros the search gives npos, which min turns into the full length, so
  // "000" and "0" both become empty and compare equal. "007" against "10" becomes "7" against
  // "10", and the shorter one is less.
  a.remove_prefix(std::min(a.find_first_not_of(L'0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of(L'0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The next part of `text` from `pos`, moving `pos` past its "."; "0" for an
// empty part and once the text is used up.
std::wstring_view next_version_part(std::wstring_view text, std::size_t& pos) {
  // A position equal to the size still yields one last empty part, as after the dot in "1."; only
  // a position past the size means the text is used up.
  if (pos > text.size()) return L"0";
  const std::size_t dot = std::min(text.find(L'.', pos), text.size());
  const std::wstring_view part = text.substr(pos, dot - pos);
  pos = dot + 1;
  return part.empty() ? std::wstring_view(L"0") : part;
}

}  // namespace

int compare_version_parts(const std::wstring& a, const std::wstring& b) {
  std::size_t pos_a = 0;
  std::size_t pos_b = 0;
  // Runs until both texts are used up: for "1.0" and "1.0.1" the third round compares a supplied
  // "0" with "1" and returns -1.
  while (pos_a <= a.size() || pos_b <= b.size()) {
    const std::wstring_view part_a = next_version_part(a, pos_a);
    const std::wstring_view part_b = next_version_part(b, pos_b);
    int order = 0;
    if (all_digits(part_a) && all_digits(part_b)) {
      order = compare_number_parts(part_a, part_b);
    } else {
      const int text_order = part_a.compare(part_b);
      order = text_order < 0 ? -1 : (text_order > 0 ? 1 : 0);
    }
    if (order != 0) return order;
  }
  return 0;
}

void normalize_version_text(std::wstring& version) {
  std::wstring out;
  out.reserve(version.size());
  for (const wchar_t c : version) {
    if (c == L' ') continue;
    out.push_back(c == L',' ? L'.' : c);
  }
  // Spaces are already gone here, so this trims tabs and line breaks at the ends; those inside the
  // text stay.
  std::size_t begin = 0;
  std::size_t end = out.size();
  while (begin < end && is_classic_space(out[begin])) ++begin;
  while (end > begin && is_classic_space(out[end - 1])) --end;
  version = out.substr(begin, end - begin);
}

bool version_less(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || b.empty()) return false;
  // The zeros stand for the numbers a text does not supply.
  int left[4] = {0, 0, 0, 0};
  int right[4] = {0, 0, 0, 0};
  scan_ints(wstring_to_multibyte(a, kCodePageUtf8), "...", left, 4);
  scan_ints(wstring_to_multibyte(b, kCodePageUtf8), "...", right, 4);
  for (int k = 0; k < 4; ++k) {
    if (left[k] != right[k]) return left[k] < right[k];
  }
  return false;
}

std::wstring version_with_build(std::wstring version) {
  if (version.empty()) return version;
  std::wstring head;
  std::wstring build;
  int dots = 0;
  for (const wchar_t c : version) {
    // The order of these three tests drops the third dot from both halves: it is seen while dots
    // is 2, so build skips it, and then dots is 3, so head skips it. "1.2.3.4.5" gives head
    // "1.2.3" and build "4.5".
    if (dots > 2) build.push_back(c);
    if (c == L'.') ++dots;
    if (dots < 3) head.push_back(c);
  }
  return head + L"(build:" + build + L")";
}

file_version_info::file_version_info(std::wstring path) : path_(std::move(path)) {}

std::wstring file_version_info::file_version() const { return query("FileVersion", L"none"); }

std::wstring file_version_info::product_name() const {
  return query("ProductName", L"cant not find the Product Name");
}

std::wstring file_version_info::query(const char* key, const wchar_t* fallback) const {
  const std::string file = find_module_file(wstring_to_multibyte(path_, kCodePageUtf8));
  if (file.empty()) return fallback;
  const auto block = read_version_block(file);
  if (!block) return fallback;
  const auto value = block->find(key);
  if (value == block->end()) return fallback;
  return multibyte_to_wstring(value->second, kCodePageUtf8);
}

}  // namespace orvia
