/*
 * Measures a 32-bit x86 instruction in bytes without working out what it does. Two 256-entry
 * tables, one for plain opcodes and one for those after 0x0F, map each opcode to flags for
 * prefixes, a ModRM byte, immediates and displacements. instruction_length collects these flags
 * over prefixes and opcode, steps over ModRM and SIB, turns the size-dependent flags into fixed
 * sizes and adds them to the bytes walked. The opcode_flags functions hand out entries of the same
 * tables.
 */
#include "browser/hook/instruction_length.h"

#include <array>

namespace orvia {

namespace {

using table = std::array<std::uint32_t, 256>;

// The ALU rows 0x00-0x3F: r/m forms, accumulator forms, and a last pair
// that is either a one-byte instruction or a prefix.
void alu_rows(table& t) {
  // Each group of eight is one operation. For SUB at 0x28, 0x28 to 0x2B take a ModRM byte, 0x2C a
  // one-byte immediate and 0x2D a full one.
  for (int base = 0x00; base < 0x40; base += 8) {
    for (int i = 0; i < 4; ++i) t[base + i] = il_modrm;
    t[base + 4] = il_imm_by_low_bit;
    t[base + 5] = il_imm_by_low_bit;
    t[base + 6] = 0;
    t[base + 7] = 0;
  }
  // Must follow the loop, which has just set these entries, and 0x0F below, to 0.
  for (int p : {0x26, 0x2E, 0x36, 0x3E}) t[p] = il_prefix;
  t[0x0F] = il_two_byte;
}

table make_first() {
  // Zero means the opcode stands alone; opcodes not named below, such as NOP (0x90) and RET
  // (0xC3), rely on it.
  table t{};
  alu_rows(t);
  // 0x40-0x5F: INC, DEC, PUSH, POP of registers: 0.
  t[0x62] = il_modrm;  // BOUND
  t[0x63] = il_modrm;  // ARPL
  t[0x64] = il_prefix;
  t[0x65] = il_prefix;
  // The size flag outlives the prefix flag, which instruction_length clears after each prefix.
  t[0x66] = il_prefix | il_operand_16;
  t[0x67] = il_prefix | il_address_16;
  t[0x68] = il_imm_full;
  t[0x69] = il_modrm | il_imm_full;
  t[0x6A] = il_imm_1;
  t[0x6B] = il_modrm | il_imm_1;
  for (int i = 0x70; i <= 0x7F; ++i) t[i] = il_imm_1;
  t[0x80] = il_modrm | il_imm_1;
  t[0x81] = il_modrm | il_imm_full;
  t[0x82] = il_modrm | il_imm_1;
  t[0x83] = il_modrm | il_imm_1;
  for (int i = 0x84; i <= 0x8F; ++i) t[i] = il_modrm;
  t[0x9A] = il_disp_2 | il_imm_full;  // far CALL ptr16:32
  // An address without ModRM, so its width follows the address size, not the operand size.
  for (int i = 0xA0; i <= 0xA3; ++i) t[i] = il_moffs;
  t[0xA8] = il_imm_1;
  t[0xA9] = il_imm_full;
  for (int i = 0xB0; i <= 0xB7; ++i) t[i] = il_imm_1;
  for (int i = 0xB8; i <= 0xBF; ++i) t[i] = il_imm_full;
  t[0xC0] = il_modrm | il_imm_1;
  t[0xC1] = il_modrm | il_imm_1;
  t[0xC2] = il_imm_2;
  t[0xC4] = il_modrm;
  t[0xC5] = il_modrm;
  t[0xC6] = il_modrm | il_imm_1;
  t[0xC7] = il_modrm | il_imm_full;
  // Both sizes share one field of the flags and add up to 3 bytes.
  t[0xC8] = il_imm_2 | il_imm_1;  // ENTER imm16, imm8
  t[0xCA] = il_imm_2;
  t[0xCD] = il_imm_1;
  for (int i = 0xD0; i <= 0xD3; ++i) t[i] = il_modrm;
  t[0xD4] = il_imm_1;
  t[0xD5] = il_imm_1;
  for (int i = 0xD8; i <= 0xDF; ++i) t[i] = il_modrm;  // x87
  for (int i = 0xE0; i <= 0xE7; ++i) t[i] = il_imm_1;  // LOOP, JCXZ, IN, OUT
  t[0xE8] = il_imm_full;
  t[0xE9] = il_imm_full;
  t[0xEA] = il_disp_2 | il_imm_full;  // far JMP ptr16:32
  t[0xEB] = il_imm_1;
  t[0xF0] = il_prefix;
  t[0xF2] = il_prefix;
  t[0xF3] = il_prefix;
  t[0xF6] = il_group_f6;
  t[0xF7] = il_group_f6;
  t[0xFE] = il_modrm;
  t[0xFF] = il_modrm;
  return t;
}

table make_second() {
  table t;
  // The reverse of the first table: an opcode not listed below counts as unknown, giving -1
  // instead of a guessed length.
  t.fill(il_invalid);  // SSE, MMX and later opcodes
  for (int i : {0x00, 0x01, 0x02, 0x03}) t[i] = il_modrm;
  for (int i : {0x06, 0x08, 0x09, 0x0B}) t[i] = 0;        // CLTS, INVD, WBINVD, UD2
  for (int i = 0x18; i <= 0x1F; ++i) t[i] = il_modrm;     // hints and multi-byte NOP
  for (int i = 0x20; i <= 0x23; ++i) t[i] = il_modrm;     // MOV to and from CR, DR
  for (int i = 0x30; i <= 0x35; ++i) t[i] = 0;            // WRMSR ... SYSEXIT
  for (int i = 0x40; i <= 0x4F; ++i) t[i] = il_modrm;     // CMOVcc
  for (int i = 0x80; i <= 0x8F; ++i) t[i] = il_imm_full;  // Jcc rel32
  for (int i = 0x90; i <= 0x9F; ++i) t[i] = il_modrm;     // SETcc
  for (int i : {0xA0, 0xA1, 0xA2, 0xA8, 0xA9, 0xAA}) t[i] = 0;
  for (int i : {0xA3, 0xA5, 0xAB, 0xAD, 0xAE, 0xAF}) t[i] = il_modrm;
  t[0xA4] = il_modrm | il_imm_1;  // SHLD imm8
  t[0xAC] = il_modrm | il_imm_1;  // SHRD imm8
  for (int i = 0xB0; i <= 0xB7; ++i) t[i] = il_modrm;
  t[0xBA] = il_modrm | il_imm_1;  // BT group imm8
  for (int i = 0xBB; i <= 0xBF; ++i) t[i] = il_modrm;
  t[0xC0] = il_modrm;
  t[0xC1] = il_modrm;
  t[0xC7] = il_modrm;                           // CMPXCHG8B
  for (int i = 0xC8; i <= 0xCF; ++i) t[i] = 0;  // BSWAP
  return t;
}

// Built once, on the first call; C++ makes that initialization safe between threads.
const table& first_table() {
  static const table t = make_first();
  return t;
}

const table& second_table() {
  static const table t = make_second();
  return t;
}

constexpr int kMaxInstructionBytes = 15;

}  // namespace

std::uint32_t opcode_flags(std::uint8_t opcode) { return first_table()[opcode]; }
std::uint32_t opcode_flags_0f(std::uint8_t opcode) { return second_table()[opcode]; }

// The whole instruction must be readable at `code`. For 8B 44 24 08, opcode, ModRM and SIB make 3
// bytes walked, and mod 1 adds a one-byte displacement: 4.
int instruction_length(const std::uint8_t* code) {
  const std::uint8_t* p = code;
  std::uint32_t flags = 0;
  std::uint8_t opcode = 0;
  for (;;) {
    // Stops an endless run of prefixes at the processor's own limit.
    if (p - code >= kMaxInstructionBytes) return -1;
    const std::uint32_t entry = first_table()[*p];
    if (entry == il_invalid) return -1;
    flags |= entry;
    // The group's length depends on the ModRM byte, so it is peeked at here. F6 C0 05 has reg 0
    // and takes 3 bytes; F7 D8 has reg 3 and takes 2.
    if (flags & il_group_f6) {
      // TEST (reg field 0) has an immediate; the rest of the group none.
      flags = (flags & (il_operand_16 | il_address_16)) | ((p[1] & 0x38) ? il_modrm : il_modrm | il_imm_by_low_bit);
    }
    // The second byte's entry replaces the first's, but size prefixes already seen must survive.
    if (flags & il_two_byte) {
      ++p;
      const std::uint32_t second = second_table()[*p];
      if (second == il_invalid) return -1;
      flags = (flags & (il_operand_16 | il_address_16)) | second;
    }
    opcode = *p;
    ++p;
    if (!(flags & il_prefix)) break;
    flags &= ~static_cast<std::uint32_t>(il_prefix);
  }
  // Must precede the il_imm_full step below, which gives the full immediate its width.
  if (flags & il_imm_by_low_bit) flags |= (opcode & 1) ? il_imm_full : il_imm_1;
  if (flags & il_modrm) {
    const std::uint8_t modrm = *p++;
    const int mod = modrm >> 6;
    const int rm = modrm & 7;
    if (mod != 3) {
      if (flags & il_address_16) {
        // 16-bit addressing has no SIB byte, and mod 0 with rm 6 is a bare two-byte address.
        if ((mod == 0 && rm == 6) || mod == 2) flags |= il_disp_2;
        if (mod == 1) flags |= il_disp_1;
      } else {
        int base = rm;
        if (rm == 4) base = *p++ & 7;  // SIB
        if (mod == 1) flags |= il_disp_1;
        if (mod == 2) flags |= il_disp_4;
        // Base 5 under mod 0 means no base register but a four-byte displacement, with or without
        // SIB: 8B 05 is followed by 4 bytes, 6 in all.
        if (mod == 0 && base == 5) flags |= il_disp_4;
      }
    }
  }
  if (flags & il_moffs) flags |= (flags & il_address_16) ? il_disp_2 : il_disp_4;
  // B8 thus takes 5 bytes, and 66 B8 takes 4.
  if (flags & il_imm_full) flags |= (flags & il_operand_16) ? il_imm_2 : il_imm_4;
  // Displacement and immediate sizes sit in two three-bit fields of the flags, stored as plain
  // byte counts.
  return static_cast<int>(p - code) + static_cast<int>((flags >> 8) & 7) + static_cast<int>((flags >> 4) & 7);
}

}  // namespace orvia
