// The page's half of window.external: two scripts the view injects at the
// start of every main-frame document, and the texts with which it tells the
// shown document about its command link (external_link.h).
//
// In the page's own script world, window.external is an object that knows
// the link's command names: calling one hands the call, as JSON text
// {"cmd", "args"}, to the window in a kExternalCallEvent event and answers
// "OK"; an unknown name throws a TypeError. Its companion
// window.__velmora_external (frozen) takes the names and the answer key
// (set) and tells whether an answer carries that key (owns).
//
// In the isolated world kScriptWorld, which page scripts and frames cannot
// reach, the sending script listens for that event and posts each call to
// the message handler kLinkHandler, registered in that world only, as
// {token, top, origin, cmd, name_units, arg_count, arg_units, args}
// (origin: location.protocol + "//" + location.host; the three sizes are
// the call's as the page sent it, in UTF-16 units); window.__velmora_link
// (of that world) hands it the link's token. Arguments are {t, v}: t "s"
// string, "n" number, "b" boolean (v their text), "x" anything else (v
// empty). A call beyond the link's size bounds (external_link.h) is posted
// with its name cut and no arguments.
//
// Thread-safety: no state.
#pragma once

#include <string>
#include <vector>

namespace platform::webctl {

inline constexpr char kScriptWorld[] = "velmora-external";
inline constexpr char kLinkHandler[] = "velmora_link";
// The name pages of the past posted to straight: registered in the page's
// world only so that such posts are seen, and refused.
inline constexpr char kStrayHandler[] = "external";
inline constexpr char kExternalCallEvent[] = "velmora-external-call";

// The page-world script (window.external).
std::string external_user_script();
// The isolated-world sending script.
std::string link_user_script();
// Page-world script text that gives the shown document `names` and the
// answer key `reply_key`.
std::string external_names_update(const std::vector<std::wstring>& names, const std::string& reply_key);
// Isolated-world script text that gives the sending script `token`.
std::string link_token_update(const std::string& token);

// `text` as a script string literal in double quotes (every character
// outside printable ASCII, and quotes, backslashes, '<' and '>', escaped).
std::string script_string_literal(const std::wstring& text);

}  // namespace platform::webctl
