// The assistant's settings and user as the wide text archives that its
// processes pass through the inter-process map ("kestin_conf" and
// "user_profile"): the launcher's environment writes them at start, every
// browser process reads them back with Boost.Serialization's wide text input
// archive. Format in doc/conf_records.md ("Inter-process archives").
//
// Thread-safe: no state.
#pragma once

#include <string>

#include "common/kestin_conf.h"
#include "common/user_profile.h"

namespace orvia {

// The archive library version written in every archive's header. Boost's
// readers accept every version up to their own, so all of them read it.
constexpr unsigned kConfArchiveVersion = 5;

// The whole archive of one record on one line: the header
// "22 serialization::archive 5", the class's tracking (0) and version (0),
// then the members as Boost's wide text output archive writes them (a wide
// string as its length in characters, one space, its characters as they are).
//   kestin_conf:  appdata_home kestin_home
//   user_profile: spare_flag id username password email create spare_value
// Every member is written as the record holds it: a caller that must not
// publish the password empties it first.
std::wstring to_archive_text(const kestin_conf& conf);
std::wstring to_archive_text(const user_profile& profile);

// Fills `conf` or `profile` from an archive of the form above, read with
// Boost's wide text input archive (boost::archive::text_wiarchive). Throws
// conf_err "bad archive: " followed by the reader's reason when the text is
// no such archive (a wrong header, a newer library version, a member missing
// or of the wrong form, a string longer than what is left of the text); the
// record is then untouched.
void read_archive_text(const std::wstring& text, kestin_conf& conf);
void read_archive_text(const std::wstring& text, user_profile& profile);

}  // namespace orvia
