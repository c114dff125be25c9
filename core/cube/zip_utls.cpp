/*
 * Packs and unpacks archives by running the 7zr program and judging its exit status. The
 * constructor settles the program path that both operations use. Unpacking starts the program
 * twice, first to list the archive for unsafe_archive_entry and then to extract it, and afterwards
 * walks the destination for symbolic links. Failures leave as brenmar_err, so the boolean results
 * are true whenever a call returns.
 */
#include "core/cube/zip_utls.h"

#include <sys/stat.h>


#include <boost/any.hpp>
#include <filesystem>
#include <vector>

#include "common/orvia_err.h"
#include "core/cube/archive_listing.h"
#include "common/str_utls.h"
#include "platform/context/context.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

// An entry of another type counts as no log at all, so a failed any_cast does not end the packing
// or unpacking.
xlogger_holder* thread_log() {
  if (!orvia::thread_context::has(L"xlog")) return nullptr;
  try {
    return boost::any_cast<xlogger_holder*>(orvia::thread_context::get(L"xlog"));
  } catch (const boost::bad_any_cast&) {
    return nullptr;
  }
}

// Meant for log lines: the arguments are joined by blanks without quoting, whereas the process
// receives them as separate strings.
std::string command_text(const std::string& command, const std::vector<std::string>& args) {
  std::string text = command;
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

std::wstring wide(const std::string& text) { return platform::utf8_to_wide(text); }

[[noreturn]] void fail(const std::wstring& message) { throw orvia::brenmar_err(message.c_str()); }

// Runs 7zr and applies the exit-status rule; returns what it wrote to stdout.
std::string run_7zr(const std::string& command, const std::vector<std::string>& args, xlogger_holder* log) {
  std::string output;
  const platform::run_result result = platform::run_and_wait(command, args, &output);
  // The exit code counts only when the program started and was not ended by a signal; every other
  // outcome falls through to the failure below.
  if (result.started && result.signal == 0 && result.exit_code == 0) return output;
  if (result.started && result.signal == 0 && result.exit_code == 1) {
    XLOG_INFO(log) << "7zr warning (exit status 1): " << command_text(command, args);
    return output;
  }
  XLOG_ERR(log) << "7zr failed, " << result.failure_text(command) << ": " << command_text(command, args);
  fail(L"解压组件包失败: " + wide(result.failure_text(command)));
}

// A link anywhere below `folder` (not following links).
std::string link_below(const std::string& folder) {
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_symlink(error)) return it->path().string();
  }
  return std::string();
}

bool executable_file(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to an executable regular file qualifies, and any one of the
  // three execute bits is enough.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

zip_utls::zip_utls() {
  const std::string name = platform::wide_to_utf8(platform::program_file_name(L"7zr.exe"));
  const std::string beside = platform::own_program_folder() + "/" + name;
  if (executable_file(beside)) {
    command_ = beside;
    return;
  }
  command_ = platform::find_program(name);
  if (command_.empty()) command_ = name;
}

zip_utls::zip_utls(const std::wstring& folder)
    : command_(platform::native_path(folder + L"/" + platform::program_file_name(L"7zr.exe"))) {}

bool zip_utls::unzip(const std::wstring& package, const std::wstring& destination) {
  xlogger_holder* log = thread_log();
  const std::string archive = platform::native_path(orvia::normalize_path(package));
  const std::string folder = platform::native_path(orvia::normalize_path(destination));

  // -slt prints the properties of each entry and -ba leaves out the headers, so the listing holds
  // entry data for the check below.
  const std::vector<std::string> list_args{"l", "-slt", "-ba", archive};
  const std::string listing = run_7zr(command_, list_args, log);
  const std::string refused = orvia::unsafe_archive_entry(listing);
  // The refusal comes before the x command, while nothing of the package has been written to the
  // destination.
  if (!refused.empty()) {
    XLOG_ERR(log) << "package " << archive << " refused, " << refused;
    fail(L"组件包含有不安全的文件: " + wide(refused));
  }

  // The -o switch takes its folder without a blank, hence one joined argument. -y answers the
  // prompts that nobody is there to answer.
  const std::vector<std::string> args{"x", archive, "-o" + folder, "-y", "-bd"};
  XLOG_DBG(log) << "zip_dir cmd:" << command_text(command_, args);
  run_7zr(command_, args, log);
  const std::string link = link_below(folder);
  // The walk covers the whole destination, so a link that was there before the unpacking is
  // refused too. Files already unpacked stay in place when this throws.
  if (!link.empty()) {
    XLOG_ERR(log) << "package " << archive << " unpacked a link: " << link;
    fail(L"组件包含有不安全的文件: link: " + wide(link));
  }
  return true;
}

bool zip_utls::zip_dir(const std::wstring& source, const std::wstring& archive) {
  xlogger_holder* log = thread_log();
  // No shell expands the star; 7zr does it itself, so entries are stored relative to the source
  // folder and not under its name.
  const std::vector<std::string> args{"a", platform::native_path(orvia::normalize_path(archive)),
                                      platform::native_path(orvia::normalize_path(source)) + "/*", "-y", "-bd"};
  XLOG_DBG(log) << "zip_dir cmd:" << command_text(command_, args);
  run_7zr(command_, args, log);
  return true;
}
