// Destinations of the log kit: where a finished line goes. A line reaches
// them as UTF-8 bytes, already formatted, under the writer's line lock.
#pragma once

#include <string>
#include <string_view>

#include "platform/context/context_api.h"

namespace logkit {

class CONTEXT_API destination {
 public:
  virtual ~destination();
  virtual void write(std::string_view utf8_line) = 0;
};

// Standard output, as UTF-8 bytes, not flushed per line.
class CONTEXT_API console_destination : public destination {
 public:
  void write(std::string_view utf8_line) override;
};

// The debugger output (platform::debug_output).
class CONTEXT_API debugger_destination : public destination {
 public:
  void write(std::string_view utf8_line) override;
};

struct file_settings {
  bool flush_each_line = true;     // every line reaches the file before write() returns
  bool initial_overwrite = false;  // empty the file when it is opened
  bool append = true;              // write at the end, even when others write too
};

// A file, opened at once. A file that cannot be opened is reported once on
// stderr and its lines are dropped; the other destinations go on.
class CONTEXT_API file_destination : public destination {
 public:
  file_destination(const std::wstring& path, file_settings settings);
  ~file_destination() override;
  file_destination(const file_destination&) = delete;
  file_destination& operator=(const file_destination&) = delete;

  void write(std::string_view utf8_line) override;

  // The path as given to the constructor, after platform::native_path.
  const std::string& path() const { return path_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  void write_through(std::string_view bytes);

  std::string path_;
  file_settings settings_;
  int fd_ = -1;
  std::string pending_;  // lines held back when flush_each_line is off
};

}  // namespace logkit
