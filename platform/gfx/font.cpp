#include "platform/gfx/font.h"

#include <cwctype>

#include "platform/text.h"

namespace platform::gfx {
namespace {

struct alias {
  const wchar_t* designed;
  const char* installed;
};

// The Chinese faces of the design all map to the one CJK font of the
// machine; the Windows user-interface faces to DejaVu Sans.
constexpr alias kAliases[] = {
    {L"新宋体", "WenQuanYi Micro Hei"},   {L"宋体", "WenQuanYi Micro Hei"},
    {L"NSimSun", "WenQuanYi Micro Hei"},  {L"SimSun", "WenQuanYi Micro Hei"},
    {L"微软雅黑", "WenQuanYi Micro Hei"}, {L"Microsoft YaHei", "WenQuanYi Micro Hei"},
    {L"Arial", "DejaVu Sans"},             {L"MS Sans Serif", "DejaVu Sans"},
    {L"MS Shell Dlg", "DejaVu Sans"},      {L"MS Shell Dlg 2", "DejaVu Sans"},
    {L"Tahoma", "DejaVu Sans"},            {L"Segoe UI", "DejaVu Sans"},
};

bool same_name(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return i == a.size() && !b[i];
}

}  // namespace

std::string font_family_for(const std::wstring& designed_face) {
  for (const alias& a : kAliases) {
    if (same_name(designed_face, a.designed)) return a.installed;
  }
  return wide_to_utf8(designed_face);
}

}  // namespace platform::gfx
