// The command link of one document: where the page's window.external calls
// go, and the keys that tie those calls and their answers to that document.
//
// A view opens a link for the document it shows once a page controller
// registers commands there (when the document has completed), and drops it
// as soon as a new main-frame load starts: the next document never shares
// the link of the one before, also while it loads.
//
// The only sender is the script the view injects into the main frame's
// isolated script world (external_scripts.h), which page scripts and other
// frames cannot reach. It learns the link's token once the link is open and
// posts every call with that token, whether it runs in the top frame, and
// its document's origin. A call is accepted only with the open link's token,
// from the top frame, from the origin of the document the link was opened
// for, for a command of the link, within the size bounds below, and while
// fewer than kMaxWaitingCalls calls wait; every other call does nothing and
// is reported to the refusal handler, its name cut to kMaxNameUnits
// characters (at most kMaxReports per document, then once more to say so).
// The view checks the sender before it reads anything else of a message,
// and the sizes before it converts names and arguments.
//
// Accepted calls run one at a time, in arrival order: a call that arrives
// while another's handler runs (a handler that waits for the page's answer
// keeps the GUI loop turning) waits its turn in the queue instead of
// running inside that handler.
//
// Thread-safety: GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform::webctl {

// One argument of a window.external call: its script type and its text
// (String(value) for strings, numbers and booleans; empty otherwise).
struct external_arg {
  enum class kind { text, number, boolean, other } type = kind::other;
  std::wstring text;
};

class external_link {
 public:
  using handler = std::function<void(const std::wstring& name, const std::vector<external_arg>& args)>;
  using refusal_handler = std::function<void(const std::wstring& name, const std::string& why)>;

  // What the sending script tells of itself with each call.
  struct sender {
    std::string token;
    bool top_frame = false;
    std::string origin;  // the sender's document's origin, as origin_of gives it
  };

  static constexpr int kMaxReports = 32;
  // What one call may carry, in UTF-16 units as the page counts them. The
  // designed commands take at most two short texts (the longest, an
  // account's JSON text, stays well under 1 KiB); 64 Ki units of arguments
  // leave a page room many times over while a call held in the queue stays
  // a few hundred KiB at most.
  static constexpr std::size_t kMaxNameUnits = 64;
  static constexpr std::size_t kMaxArgs = 16;
  static constexpr std::size_t kMaxArgUnits = 64 * 1024;
  // Calls that may wait while another's handler runs: far above what a
  // page sends before its first answer, and kMaxWaitingCalls * kMaxArgUnits
  // wide characters (32 MiB) at most.
  static constexpr std::size_t kMaxWaitingCalls = 128;

  external_link() = default;
  external_link(const external_link&) = delete;
  external_link& operator=(const external_link&) = delete;

  // Opens a link for the document at `document_uri`, with new keys and no
  // commands, unless one is open: that one is kept (a document registers
  // its commands one by one). Returns the open link's id (never 0). Throws
  // std::system_error when no random key can be had.
  std::uint64_t open(const std::string& document_uri);
  // Ends the open link: its keys, commands and waiting calls go. Harmless
  // when none is open.
  void drop();

  bool is_open() const { return id_ != 0; }
  std::uint64_t id() const { return id_; }            // 0 when none is open
  const std::string& token() const { return token_; }  // "" when none is open
  // The key the page's answers carry ("" when none is open).
  const std::string& reply_key() const { return reply_key_; }
  const std::string& origin() const { return origin_; }

  // The open link's commands and where their calls go; nothing when no
  // link is open.
  void set_commands(std::vector<std::wstring> names, handler on_call);
  const std::vector<std::wstring>& names() const { return names_; }
  void set_refusal_handler(refusal_handler h) { on_refused_ = std::move(h); }

  // Why a call from `from` is refused; "" when the sender may call.
  std::string refusal_of(const sender& from) const;
  // Why a call of these sizes (UTF-16 units) is refused; "" within the
  // bounds.
  static std::string refusal_of_size(std::size_t name_units, std::size_t args, std::size_t arg_units);

  // A call posted by the sending script: checked, then run or queued as
  // above. The link must outlive the call (a handler may drop the link or
  // open another, but not destroy it).
  void receive(const sender& from, std::wstring name, std::vector<external_arg> args);
  // Reports a call refused before it reached the checks (for instance one
  // posted past the sending script, or one too large to be read whole).
  void refuse(const std::wstring& name, const std::string& why);

  // `name` as the log shows it: whole up to kMaxNameUnits characters, else
  // its first kMaxNameUnits and "…".
  static std::wstring cut_name(const std::wstring& name);

  // The origin of `uri` as the page of that address tells it
  // (location.protocol + "//" + location.host): the scheme, "://", the host,
  // and ":" and the port unless it is the scheme's default, all lower-case;
  // "file://" for a file; "about://" and the like for a URI without an
  // authority; "" for text that is no URI.
  static std::string origin_of(const std::string& uri);

 private:
  struct queued_call {
    std::uint64_t link;
    std::wstring name;
    std::vector<external_arg> args;
  };
  std::uint64_t id_ = 0;
  std::uint64_t last_id_ = 0;
  std::string token_;
  std::string reply_key_;
  std::string origin_;
  std::vector<std::wstring> names_;
  handler on_call_;
  refusal_handler on_refused_;
  std::deque<queued_call> queue_;
  bool running_ = false;  // a call's handler is running
  int reports_ = 0;       // refusals reported since the last document change
};

}  // namespace platform::webctl
