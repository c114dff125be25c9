#include "core/cube/zip_utls.h"

#include <sys/stat.h>

#include <cctype>

#include <boost/any.hpp>
#include <filesystem>
#include <sstream>
#include <vector>

#include "common/orvia_err.h"
#include "common/str_utls.h"
#include "platform/context/context.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

xlogger_holder* thread_log() {
  if (!orvia::thread_context::has(L"xlog")) return nullptr;
  try {
    return boost::any_cast<xlogger_holder*>(orvia::thread_context::get(L"xlog"));
  } catch (const boost::bad_any_cast&) {
    return nullptr;
  }
}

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

  const std::vector<std::string> list_args{"l", "-slt", "-ba", archive};
  const std::string listing = run_7zr(command_, list_args, log);
  const std::string refused = orvia::unsafe_archive_entry(listing);
  if (!refused.empty()) {
    XLOG_ERR(log) << "package " << archive << " refused, " << refused;
    fail(L"组件包含有不安全的文件: " + wide(refused));
  }

  const std::vector<std::string> args{"x", archive, "-o" + folder, "-y", "-bd"};
  XLOG_DBG(log) << "zip_dir cmd:" << command_text(command_, args);
  run_7zr(command_, args, log);
  const std::string link = link_below(folder);
  if (!link.empty()) {
    XLOG_ERR(log) << "package " << archive << " unpacked a link: " << link;
    fail(L"组件包含有不安全的文件: link: " + wide(link));
  }
  return true;
}

bool zip_utls::zip_dir(const std::wstring& source, const std::wstring& archive) {
  xlogger_holder* log = thread_log();
  const std::vector<std::string> args{"a", platform::native_path(orvia::normalize_path(archive)),
                                      platform::native_path(orvia::normalize_path(source)) + "/*", "-y", "-bd"};
  XLOG_DBG(log) << "zip_dir cmd:" << command_text(command_, args);
  run_7zr(command_, args, log);
  return true;
}

namespace orvia {
namespace {

std::string entry_problem(const std::string& path, bool link) {
  if (link) return "link: " + path;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return "absolute path: " + path;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return "absolute path: " + path;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return "'..' in path: " + path;
    start = end + 1;
  }
  return std::string();
}

// A unix mode text of the attributes ("A lrwxrwxrwx") that names a link.
bool link_attributes(const std::string& attributes) {
  std::istringstream words(attributes);
  std::string word;
  while (words >> word)
    if (word.size() == 10 && word[0] == 'l') return true;
  return false;
}

}  // namespace

std::string unsafe_archive_entry(const std::string& listing) {
  std::string path;
  bool have_entry = false;
  bool link = false;
  std::istringstream lines(listing);
  std::string line;
  const auto finish = [&]() -> std::string {
    if (!have_entry) return std::string();
    return entry_problem(path, link);
  };
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find(" = ");
    const std::string name = equals == std::string::npos ? line : line.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 3);
    if (name == "Path" || line == "Path =") {
      const std::string problem = finish();
      if (!problem.empty()) return problem;
      have_entry = true;
      path = value;
      link = false;
    } else if (name == "Attributes") {
      link = link || link_attributes(value);
    } else if ((name == "Symbolic Link" || name == "Hard Link" || name == "Link") && !value.empty()) {
      link = true;
    }
  }
  return finish();
}

}  // namespace orvia
