// Where the updater keeps the installer it downloads, the address it fetches
// it from, and the checks that keep a foreign file from being run.
// Thread-safe: no state.
#pragma once

#include <string>

namespace pallisk {

// The installer's file name in both folders.
constexpr const wchar_t* kSetupFileName = L"velmora_setup.exe";

// common data + "/velmora/" + folder + "/" + file name, normalised: the download target
// ("cache") and the installer that is run ("data").
std::wstring get_data_home(const std::wstring& folder, const std::wstring& file_name);

// True when `version` is four numbers of 1 to 9 digits joined by dots
// ("1.0.0.34"), the one form the cloud's version may take before it goes
// into an address or a file name.
bool is_dotted_version(const std::wstring& version);

// The installer's address: `setup_addr` cut at its last "/" (the "/" and what
// follows go) + "/velmora-" + version + "-" + channel + "-common.exe"; "" for
// an empty setup address.
std::string build_installer_url(const std::string& setup_addr, const std::wstring& version,
                                 const std::string& channel);

// Makes `folder` (UTF-8; with its missing parents, each 0700) and checks that
// it is a real folder (no symbolic link) that belongs to the user and that
// nobody else may write to; "" when so, else the reason.
std::string make_private_folder(const std::string& folder);

}  // namespace pallisk
