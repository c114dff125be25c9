/*
 * Turns an exception from the cloud into text for the user and for the log. failure_of first
 * reduces the error to a transfer failure; the two text functions then work from that value alone,
 * so the box and the log line describe the same cause.
 */
#include "updater/offline_notice.h"

#include "common/orvia_err.h"
#include "platform/text.h"

namespace pallisk {
namespace {

std::wstring words_of(const orvia::transfer_failure& failure) {
  using orvia::transfer_failure;
  switch (failure.kind) {
    case transfer_failure::refused:
      return L"服务器拒绝连接";
    case transfer_failure::timed_out:
      return L"连接超时";
    case transfer_failure::name_not_found:
      return L"找不到服务器的地址";
    case transfer_failure::unreachable:
      return L"网络不通";
    case transfer_failure::tls:
      return L"安全连接（TLS）失败";
    case transfer_failure::http_status:
      return L"服务器回复HTTP状态 " + std::to_wstring(failure.code);
    case transfer_failure::unexpected_reply:
      return L"服务器的回复无法识别";
    case transfer_failure::stopped:
      return L"传输被中止";
    case transfer_failure::none:
    case transfer_failure::other:
      break;
  }
  return L"网络传输失败";
}

}  // namespace

orvia::transfer_failure failure_of(const std::exception& e) {
  // A carried failure of kind none is treated like a missing one, so callers can take kind none to
  // mean that nothing failed.
  if (const orvia::transfer_failure* carried = orvia::transfer_failure_of(e);
      carried != nullptr && carried->kind != orvia::transfer_failure::none)
    return *carried;
  orvia::transfer_failure failure;
  failure.kind = orvia::transfer_failure::other;
  failure.detail = platform::wide_to_utf8(orvia::error_text(e));
  return failure;
}

std::wstring offline_detail(const orvia::transfer_failure& failure) {
  std::wstring detail = kOfflineDetail;
  if (!failure.address.empty()) detail += L"\n尝试的地址：" + platform::utf8_to_wide(failure.address);
  detail += L"\n原因：" + words_of(failure);
  // An HTTP status is already part of the reason's words, so its detail is left out. Code 7 with
  // detail "Failed to connect" gives "curl 7: Failed to connect"; code 0 or an unexpected reply
  // gives the detail alone.
  if (failure.kind != orvia::transfer_failure::http_status && !failure.detail.empty()) {
    const std::string told =
        failure.kind == orvia::transfer_failure::unexpected_reply || failure.code == 0
            ? failure.detail
            : "curl " + std::to_string(failure.code) + ": " + failure.detail;
    detail += L"（" + platform::utf8_to_wide(told) + L"）";
  }
  return detail;
}

std::wstring offline_log_line(const orvia::transfer_failure& failure) {
  return L"云端服务不可使用: " + platform::utf8_to_wide(failure.describe());
}

}  // namespace pallisk
