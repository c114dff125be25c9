// What the updater tells when the cloud cannot be reached: the error box's
// detail and the log line, each naming the address tried and why, beside
// the designed words. Thread-safe: no state.
#pragma once

#include <exception>
#include <string>

#include "cloud/transfer_failure.h"

namespace pallisk {

// The designed box text, and the designed first line of its detail.
constexpr const wchar_t* kOfflineText = L"不能连接Velmora的服务,无法获取最新版本";
constexpr const wchar_t* kOfflineDetail = L"可能是您的网络问题,请检查您的网络是否正常！";

// The failure `e` carries; without one, a failure of kind other whose
// detail is the error's text.
orvia::transfer_failure failure_of(const std::exception& e);

// kOfflineDetail, then "\n尝试的地址：" + the address (when known), then
// "\n原因：" + the reason in words of the user (服务器拒绝连接, 连接超时,
// 找不到服务器的地址...) and, for a failure libcurl told, its words in
// brackets ("（curl 7: Failed to connect ...）").
std::wstring offline_detail(const orvia::transfer_failure& failure);

// "云端服务不可使用: " + failure.describe(), for the log beside the designed
// "云端服务不可使用！".
std::wstring offline_log_line(const orvia::transfer_failure& failure);

}  // namespace pallisk
