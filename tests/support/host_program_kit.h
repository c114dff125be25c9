// What the tests of the host upgrade and of the updater share: the
// catalogue's reply listing host versions (type 2), and a copy of a program
// with a version block of the test's choosing (doc/version_block.md).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace test_support {

// The cube service's answer to getCubeList: one host entry per version.
inline std::string host_listing_json(const std::vector<std::string>& versions) {
  std::string data;
  for (const std::string& version : versions)
    data += std::string(data.empty() ? "" : ",") + R"({"id":1,"key":"Velmora","name":"Velmora","version":")" +
            version + R"(","pkg_url":"","icon_url":"","lifestatus":"normal","upgradeforced":0})";
  return R"({"result":"true","data":[)" + data + "]}";
}

// Copies `program` to `target` with `version` as its FileVersion (objcopy
// adds the section; `scratch` is a file it may write). "" on success, else
// what went wrong.
inline std::string copy_with_version(const std::string& program, const std::string& target,
                                     const std::string& version, const std::string& scratch) {
  {
    std::ofstream out(scratch, std::ios::binary);
    out << "velmora-version/1" << '\0' << "FileVersion" << '\0' << version << '\0' << '\0';
  }
  return platform::run_and_wait("objcopy", {"--add-section", ".velmora_version=" + scratch, "--set-section-flags",
                                            ".velmora_version=alloc,readonly", program, target})
      .failure_text("objcopy");
}

}  // namespace test_support
