#include "common/conf_archive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_wiarchive.hpp>
#include <boost/archive/text_woarchive.hpp>
#include <boost/serialization/string.hpp>
#include <sstream>

#include "common/orvia_err.h"
#include "platform/text.h"

namespace orvia {
namespace {

// Boost's own header but for the library version: the version of the Boost
// at hand (18 for 1.74) would change the published text with every Boost
// upgrade and make an older reader refuse it, while every reader takes 5.
const std::wstring kSignature = L"22 serialization::archive ";
const std::wstring kHeader = kSignature + std::to_wstring(kConfArchiveVersion) + L" ";

// Loads one wide string as text_wiarchive loads a std::wstring (the length,
// one separating character, the characters), except that the length is
// checked against what is left of the text before the string is made: a
// damaged length must not ask for gigabytes.
template <class Archive>
void load_text(Archive& archive, std::wistream& in, std::wstring& text) {
  std::size_t size = 0;
  archive >> size;
  in.get();
  const std::streamsize left = in.rdbuf()->in_avail();
  if (!in || left < 0 || size > static_cast<std::size_t>(left)) {
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  }
  text.assign(size, L'\0');
  in.read(&text[0], static_cast<std::streamsize>(size));
}

template <class Archive>
void save_members(Archive& archive, const kestin_conf& conf) {
  archive << conf.appdata_home << conf.kestin_home;
}

template <class Archive>
void save_members(Archive& archive, const user_profile& profile) {
  archive << profile.spare_flag << profile.id << profile.username << profile.password << profile.email << profile.create
          << profile.spare_value;
}

template <class Archive>
void load_members(Archive& archive, std::wistream& in, kestin_conf& conf) {
  load_text(archive, in, conf.appdata_home);
  load_text(archive, in, conf.kestin_home);
}

template <class Archive>
void load_members(Archive& archive, std::wistream& in, user_profile& profile) {
  archive >> profile.spare_flag >> profile.id;
  load_text(archive, in, profile.username);
  load_text(archive, in, profile.password);
  load_text(archive, in, profile.email);
  load_text(archive, in, profile.create);
  archive >> profile.spare_value;
}

// The record as one class object of the archive: Boost writes and reads its
// tracking and version in front of the members, as for the record itself.
template <class Record>
struct record_saver {
  const Record* record;
  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    save_members(archive, *record);
  }
};

template <class Record>
struct record_loader {
  Record* record;
  std::wistream* in;
  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    load_members(archive, *in, *record);
  }
};

template <class Record>
std::wstring archive_text_of(const Record& record) {
  std::wostringstream out;
  {
    // The wide string stream keeps the characters as they are (no
    // conversion, whatever the locale); the inter-process map encodes the
    // whole text as UTF-8.
    boost::archive::text_woarchive archive(out, boost::archive::no_header);
    const record_saver<Record> saver{&record};
    archive << saver;
  }
  std::wstring body = out.str();
  // The archive ends its text with a line end; the published text has none.
  if (!body.empty() && body.back() == L'\n') body.pop_back();
  return kHeader + body;
}

template <class Record>
void read_archive_text_into(const std::wstring& text, Record& record) {
  // Boost reads the signature as a length-prefixed string without checking
  // the length: a damaged one would ask for any amount of memory. It is the
  // one fixed text, so it is checked here first.
  if (text.compare(0, kSignature.size(), kSignature) != 0) throw conf_err(L"bad archive: invalid signature");
  std::wistringstream in(text);
  Record loaded = record;
  try {
    boost::archive::text_wiarchive archive(in);
    record_loader<Record> loader{&loaded, &in};
    archive >> loader;
  } catch (const boost::archive::archive_exception& e) {
    throw conf_err((L"bad archive: " + platform::utf8_to_wide(e.what())).c_str());
  }
  record = loaded;
}

}  // namespace

std::wstring to_archive_text(const kestin_conf& conf) { return archive_text_of(conf); }

std::wstring to_archive_text(const user_profile& profile) { return archive_text_of(profile); }

void read_archive_text(const std::wstring& text, kestin_conf& conf) { read_archive_text_into(text, conf); }

void read_archive_text(const std::wstring& text, user_profile& profile) { read_archive_text_into(text, profile); }

}  // namespace orvia
