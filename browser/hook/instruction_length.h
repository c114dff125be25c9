// The length of one 32-bit x86 instruction, decoded from its bytes with two
// opcode tables of flag words (the first byte, and the byte after 0x0F).
// The hook engine uses it to count the whole instructions at the start of a
// function. Pure: no state, any thread.
#pragma once

#include <cstdint>

namespace orvia {

// Flag bits of the opcode tables.
enum : std::uint32_t {
  il_prefix = 0x1,      // a prefix: go on with the next byte
  il_operand_16 = 0x2,  // 0x66 seen: full-size immediates are 2 bytes
  il_address_16 = 0x4,  // 0x67 seen: 16-bit addressing
  il_imm_full = 0x8,    // a full-size immediate: 4 bytes, or 2 after 0x66
  il_imm_1 = 0x10,      // immediate bytes 1, 2, 4 (they add up)
  il_imm_2 = 0x20,
  il_imm_4 = 0x40,
  il_moffs = 0x80,    // a memory offset: 4 bytes, or 2 after 0x67
  il_disp_1 = 0x100,  // displacement bytes 1, 2, 4
  il_disp_2 = 0x200,
  il_disp_4 = 0x400,
  il_modrm = 0x800,            // a ModRM byte follows
  il_imm_by_low_bit = 0x1000,  // odd opcode: full-size immediate, even: one byte
  il_group_f6 = 0x2000,        // 0xF6/0xF7: ModRM, and an immediate for TEST (reg 0)
  il_two_byte = 0x4000,        // 0x0F: the next byte is looked up in the second table
  il_invalid = 0xFFFFFFFFu,
};

// The tables' entries, for inspection.
std::uint32_t opcode_flags(std::uint8_t opcode);
std::uint32_t opcode_flags_0f(std::uint8_t opcode);

// The length in bytes of the instruction at `code`, or -1 for an invalid
// opcode or more prefixes than an instruction may have (15 bytes). Reads
// at most 15 bytes plus the ModRM and SIB bytes after them.
int instruction_length(const std::uint8_t* code);

}  // namespace orvia
