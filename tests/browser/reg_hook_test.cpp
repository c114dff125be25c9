/*
 * Checks that registry queries for certain shell folder names are answered with per-account
 * folders while other queries reach the real function, and that the x86 instruction length decoder
 * measures code correctly. The fixture stores ordinary user folders, sets the account folders and
 * installs the hook before each of its tests. The folders and the API table are process-wide and
 * are not restored afterwards, so each setup must put back what an earlier test changed. Queries
 * go through the table, as a normal caller's would, or straight to the hook function. The decoder
 * tests need no fixture.
 */
#include "browser/hook/reg_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/hook/instruction_length.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "platform/webctl/web_session.h"

namespace {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_MORE_DATA;
using platform::ERROR_SUCCESS;

const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Turns a query's answer into text. The size is in bytes, so the mask drops an odd last byte (5
// becomes 4) before the bytes are read as UTF-16 units. One closing NUL is removed, because
// registry sizes count it. The data must hold at least size bytes.
std::wstring text_of(const std::vector<std::uint8_t>& data, std::uint32_t size) {
  std::u16string units = platform::le_bytes_to_utf16(std::string(data.begin(), data.begin() + (size & ~1u)));
  if (!units.empty() && units.back() == u'\0') units.pop_back();
  return platform::utf16_to_wide(units);
}

class reg_hook : public testing::Test {
 protected:
  // Stored values start with /user and account values with /acct, so an answer shows which side
  // gave it. No AppData value is stored here, so that name can be answered only by the hook.
  void SetUp() override {
    platform::registry::set_string(platform::reg_root::current_user, kShellFolders, L"cookies", L"/user/cookies");
    platform::registry::set_string(platform::reg_root::current_user, kShellFolders, L"Cache", L"/user/cache");
    platform::registry::set_string(platform::reg_root::current_user, kShellFolders, L"Personal", L"/user/docs");
    orvia::set_cookies_folder(L"/acct/7/cookies");
    // Empty means the hook does not answer for Cache. It also undoes the cache folder that the web
    // engine test sets.
    orvia::set_cache_folder(L"");
    orvia::set_appdata_folder(L"/acct/7/flash");
    // Runs before each test, so installing over an existing hook has to succeed.
    ASSERT_TRUE(orvia::install_reg_hook());
  }
  platform::reg_key key_{platform::reg_root::current_user, kShellFolders};
};

TEST_F(reg_hook, the_table_answers_the_account_folders_and_passes_the_rest) {
  struct query_case {
    const wchar_t* name;
    long status;
    std::uint32_t type;
    const wchar_t* text;
  };
  // The type is a second sign of the source: the hook answers REG_EXPAND_SZ, the stored strings
  // come back as REG_SZ.
  const query_case cases[] = {
      {L"Cookies", ERROR_SUCCESS, platform::REG_EXPAND_SZ, L"/acct/7/cookies"},
      {L"AppData", ERROR_SUCCESS, platform::REG_EXPAND_SZ, L"/acct/7/flash"},
      // Lower case passes through to the registry (whose names ignore case).
      {L"cookies", ERROR_SUCCESS, platform::REG_SZ, L"/user/cookies"},
      // An empty answer leaves the name alone.
      {L"Cache", ERROR_SUCCESS, platform::REG_SZ, L"/user/cache"},
      {L"Personal", ERROR_SUCCESS, platform::REG_SZ, L"/user/docs"},
      {L"Missing", ERROR_FILE_NOT_FOUND, 0, L""},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data(512);
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    std::uint32_t type = 0;
    EXPECT_EQ(platform::registry_api_table().query_value(&key_, c.name, nullptr, &type, data.data(), &size), c.status)
        << platform::wide_to_utf8(c.name);
    // A failed query leaves no type or text worth comparing.
    if (c.status != ERROR_SUCCESS) continue;
    EXPECT_EQ(type, c.type) << platform::wide_to_utf8(c.name);
    EXPECT_EQ(text_of(data, size), c.text);
  }
  // Any key: the name alone decides.
  platform::reg_key other{platform::reg_root::classes_root, L"Nowhere"};
  std::vector<std::uint8_t> data(512);
  std::uint32_t size = 512;
  EXPECT_EQ(orvia::hooked_reg_query_value(&other, L"Cookies", nullptr, nullptr, data.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(text_of(data, size), L"/acct/7/cookies");
}

TEST_F(reg_hook, buffer_sizes_at_the_edge) {
  // The 15 characters and the closing NUL take 16 units, or 32 bytes.
  const std::uint32_t exact = (std::wstring(L"/acct/7/cookies").size() + 1) * 2;
  std::vector<std::uint8_t> data(exact);
  std::uint32_t size = exact;
  EXPECT_EQ(orvia::hooked_reg_query_value(&key_, L"Cookies", nullptr, nullptr, data.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, exact);
  EXPECT_EQ(text_of(data, size), L"/acct/7/cookies");
  // One byte short, 31 instead of 32: the call fails, reports the needed size so that the caller
  // can retry, and leaves the type untouched, which the 77 shows.
  size = exact - 1;
  std::uint32_t type = 77;
  EXPECT_EQ(orvia::hooked_reg_query_value(&key_, L"Cookies", nullptr, &type, data.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, exact);
  EXPECT_EQ(type, 77u);
}

TEST_F(reg_hook, size_query_without_a_buffer_gets_the_size_as_the_system_gives_it) {
  std::uint32_t size = 0;
  std::uint32_t type = 0;
  // Without a buffer the query is a question about size, so it succeeds instead of answering
  // ERROR_MORE_DATA. A caller can allocate that many bytes and ask again.
  EXPECT_EQ(orvia::hooked_reg_query_value(&key_, L"Cookies", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, (std::wstring(L"/acct/7/cookies").size() + 1) * 2);
  EXPECT_EQ(type, platform::REG_EXPAND_SZ);
}

TEST_F(reg_hook, a_null_size_is_answered_as_the_system_call_would) {
  std::uint8_t data[64];
  std::uint32_t type = 0;
  // A buffer of unknown length cannot be filled, so a null size is an error here. With no buffer
  // either, only the type is asked for, and that succeeds.
  EXPECT_EQ(orvia::hooked_reg_query_value(&key_, L"Cookies", nullptr, &type, data, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(orvia::hooked_reg_query_value(&key_, L"Cookies", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, platform::REG_EXPAND_SZ);
  // The same call on the unhooked function, to show that the hook gives the same error.
  EXPECT_EQ(platform::reg_query_value(&key_, L"cookies", nullptr, &type, data, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(reg_hook, a_query_without_a_name_goes_to_the_system_function) {
  // The empty name stores the key's default value, which a query with a null name reads. The hook
  // has no name to compare in that case and must pass the call on.
  platform::registry::set_string(platform::reg_root::current_user, kShellFolders, L"", L"default value");
  std::vector<std::uint8_t> data(128);
  std::uint32_t size = 128;
  EXPECT_EQ(orvia::hooked_reg_query_value(&key_, nullptr, nullptr, nullptr, data.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(text_of(data, size), L"default value");
}

TEST_F(reg_hook, the_hook_is_installed_once_and_other_entries_are_refused) {
  EXPECT_EQ(orvia::reg_query_trampoline(), &platform::reg_query_value);
  EXPECT_TRUE(orvia::install_reg_hook());
  // The second install must not save the table's current entry as the original. That entry is
  // already the hook, so names passed through would call the hook again without end.
  EXPECT_EQ(orvia::reg_query_trampoline(), &platform::reg_query_value);
  EXPECT_EQ(platform::registry_api_table().query_value, &orvia::hooked_reg_query_value);
  // Each call has one thing wrong: the module, the function name, then a null replacement. All
  // return null, and the check after them shows that the table still holds the working hook.
  EXPECT_EQ(orvia::install_api_hook(L"user32.dll", "RegQueryValueExW", &orvia::hooked_reg_query_value), nullptr);
  EXPECT_EQ(orvia::install_api_hook(L"kernel32.dll", "RegOpenKeyExW", &orvia::hooked_reg_query_value), nullptr);
  EXPECT_EQ(orvia::install_api_hook(L"KERNEL32.DLL", "RegQueryValueExW", nullptr), nullptr);
  EXPECT_EQ(platform::registry_api_table().query_value, &orvia::hooked_reg_query_value);
}

TEST_F(reg_hook, the_web_engine_reads_the_account_folders_through_the_hook) {
  // Set after the hook was installed, so the hook must look the folder up at query time and not
  // keep a copy from installation.
  orvia::set_cache_folder(L"/acct/7/cache");
  const platform::webctl::web_folders f = platform::webctl::shell_web_folders();
  // The engine adds its own file name to the cookies folder; the cache and data folders are used
  // as they come.
  EXPECT_EQ(f.cookie_file, "/acct/7/cookies/cookies.sqlite");
  EXPECT_EQ(f.cache_dir, "/acct/7/cache");
  EXPECT_EQ(f.data_dir, "/acct/7/flash");
}

TEST(instruction_length, lengths_of_the_designed_cases) {
  struct length_case {
    std::vector<std::uint8_t> code;
    int length;
  };
  // The length covers prefixes, opcode, ModRM, SIB, displacement and immediate. For 8B 44 24 04,
  // ModRM 44 asks for a SIB byte and an 8-bit displacement: 1+1+1+1 = 4. Prefix 66 halves a 32-bit
  // immediate and 67 a 32-bit address, so 05 takes 5 bytes but 66 05 takes 4. F6 and F7 carry an
  // immediate only for TEST: F7 C0 is 6 bytes, F7 D8 only 2.
  const length_case cases[] = {
      {{0x8B, 0xFF}, 2},                    // MOV EDI, EDI
      {{0x55}, 1},                          // PUSH EBP
      {{0x8B, 0xEC}, 2},                    // MOV EBP, ESP
      {{0x66, 0xB8, 0x34, 0x12}, 4},        // MOV AX, imm16
      {{0x0F, 0x84, 1, 2, 3, 4}, 6},        // JE rel32
      {{0xE8, 1, 2, 3, 4}, 5},              // CALL rel32
      {{0xC8, 0x10, 0x00, 0x00}, 4},        // ENTER
      {{0x6A, 0x10}, 2},                    // PUSH imm8
      {{0x68, 1, 2, 3, 4}, 5},              // PUSH imm32
      {{0x81, 0xEC, 1, 2, 3, 4}, 6},        // SUB ESP, imm32
      {{0x83, 0xEC, 0x10}, 3},              // SUB ESP, imm8
      {{0x8B, 0x45, 0x08}, 3},              // MOV EAX, [EBP+8]
      {{0x8B, 0x85, 1, 2, 3, 4}, 6},        // MOV EAX, [EBP+disp32]
      {{0x8B, 0x04, 0x24}, 3},              // MOV EAX, [ESP] (SIB)
      {{0x8B, 0x44, 0x24, 0x04}, 4},        // MOV EAX, [ESP+4]
      {{0x8B, 0x05, 1, 2, 3, 4}, 6},        // MOV EAX, [disp32]
      {{0x8B, 0x04, 0x25, 1, 2, 3, 4}, 7},  // SIB with base 5, mod 0
      {{0xA1, 1, 2, 3, 4}, 5},              // MOV EAX, moffs32
      {{0x67, 0xA1, 1, 2}, 4},              // MOV EAX, moffs16
      {{0x67, 0x8B, 0x46, 0x02}, 4},        // 16-bit [BP+disp8]
      {{0x67, 0x8B, 0x06, 1, 2}, 5},        // 16-bit [disp16]
      {{0x05, 1, 2, 3, 4}, 5},              // ADD EAX, imm32
      {{0x04, 1}, 2},                       // ADD AL, imm8
      {{0x66, 0x05, 1, 2}, 4},              // ADD AX, imm16
      {{0xF6, 0xC0, 0x01}, 3},              // TEST AL, imm8
      {{0xF7, 0xC0, 1, 2, 3, 4}, 6},        // TEST EAX, imm32
      {{0xF7, 0xD8}, 2},                    // NEG EAX
      {{0x66, 0xF7, 0xC0, 1, 2}, 5},        // TEST AX, imm16
      {{0xC7, 0x45, 0xFC, 1, 2, 3, 4}, 7},  // MOV [EBP-4], imm32
      {{0x9A, 1, 2, 3, 4, 5, 6}, 7},        // CALL far ptr16:32
      {{0xC2, 0x08, 0x00}, 3},              // RET imm16
      {{0xC3}, 1},                          // RET
      {{0x64, 0xA1, 0, 0, 0, 0}, 6},        // MOV EAX, FS:[0]
      {{0xF3, 0xA5}, 2},                    // REP MOVSD
      {{0x0F, 0xB6, 0xC0}, 3},              // MOVZX EAX, AL
      {{0x0F, 0xA4, 0xC2, 0x04}, 4},        // SHLD EDX, EAX, 4
      {{0x0F, 0xC8}, 2},                    // BSWAP EAX
      {{0x0F, 0x10, 0xC0}, -1},             // SSE: invalid here
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> code = c.code;
    // The decoder is given no buffer length. The padding keeps its reads inside the vector, and as
    // one-byte NOPs it would show up in the result if it were counted.
    code.resize(32, 0x90);
    EXPECT_EQ(orvia::instruction_length(code.data()), c.length) << "first byte " << int(c.code[0]);
  }
  // Five bytes of a typical function start take three whole instructions.
  const std::uint8_t start[] = {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x90, 0x90, 0x90};
  // The steps are 2, 1 and 2, so the sum goes 2, 3, 5 and stops on an instruction boundary. The
  // loop relies on decodable bytes: a -1 would move it backwards.
  int sum = 0;
  while (sum < 5) sum += orvia::instruction_length(start + sum);
  EXPECT_EQ(sum, 5);
}

TEST(instruction_length, telling_rows_of_the_tables) {
  // The prefixes share bit 0x1; 66 and 67 below add one more bit each, as they also change operand
  // or address size.
  for (int b : {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0xF0, 0xF2, 0xF3}) EXPECT_EQ(orvia::opcode_flags(b), 0x1u) << b;
  EXPECT_EQ(orvia::opcode_flags(0x66), 0x3u);
  EXPECT_EQ(orvia::opcode_flags(0x67), 0x5u);
  EXPECT_EQ(orvia::opcode_flags(0x0F), 0x4000u);
  // Compare the lengths above: 81 with 0x808 has a four-byte immediate, 83 with 0x810 a single
  // byte. ENTER (C8) combines 0x20 and 0x10 for its two-byte and one-byte operands.
  EXPECT_EQ(orvia::opcode_flags(0x81), 0x808u);
  for (int b : {0x80, 0x83, 0xC0, 0xC1}) EXPECT_EQ(orvia::opcode_flags(b), 0x810u) << b;
  EXPECT_EQ(orvia::opcode_flags(0x9A), 0x208u);
  EXPECT_EQ(orvia::opcode_flags(0xEA), 0x208u);
  EXPECT_EQ(orvia::opcode_flags(0xC8), 0x30u);
  for (int b = 0x40; b <= 0x5F; ++b) EXPECT_EQ(orvia::opcode_flags(b), 0u) << b;
  // The two-byte conditional jumps; 0x8 matches the four-byte offset of JE above, 6 bytes in all.
  for (int b = 0x80; b <= 0x8F; ++b) EXPECT_EQ(orvia::opcode_flags_0f(b), 0x8u) << b;
  for (int b : {0xA4, 0xAC, 0xBA}) EXPECT_EQ(orvia::opcode_flags_0f(b), 0x810u) << b;
  EXPECT_EQ(orvia::opcode_flags_0f(0x58), orvia::il_invalid);
}

TEST(instruction_length, endless_prefixes_are_invalid) {
  // Nothing but prefixes, so no opcode is ever reached. The decoder must give up within these 40
  // bytes instead of reading on, and it answers -1 as for an invalid opcode.
  std::vector<std::uint8_t> code(40, 0x66);
  EXPECT_EQ(orvia::instruction_length(code.data()), -1);
}

}  // namespace
