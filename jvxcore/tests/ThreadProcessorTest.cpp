/*
 * Feeds made-up register sets to Jvx::CPU through a function pointer and checks the vendor, brand
 * text and signature fields it derives from them. The fakes answer zero for a leaf they don't
 * know, and Branded starts from OldAmd's answers and replaces the extended ones. Only the
 * default-constructed CPU in the last test depends on the machine.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "jvxkit/JvxCPU.h"

namespace {

// Copies a fixed 16 bytes, one leaf's share of the brand text, so a shorter text must be padded
// with zeros by the caller.
void PutText(uint32_t* regs, const char* text) {
  std::memcpy(regs, text, 16);
}

// A family-15 processor of the "AuthenticAMD" vendor with extended family 6, without brand leaves.
void OldAmd(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 0) {
    regs[0] = 1;
    // The vendor text is read in the order EBX, EDX, ECX, hence indices 1, 3, 2.
    std::memcpy(&regs[1], "Auth", 4);
    std::memcpy(&regs[3], "enti", 4);
    std::memcpy(&regs[2], "cAMD", 4);
  } else if (leaf == 1) {
    // stepping 2, model 0xB, family 0xF, type 1, extended model 3, extended family 6
    regs[0] = 0x2 | (0xB << 4) | (0xF << 8) | (1 << 12) | (3 << 16) | (6 << 20);
  } else if (leaf == 0x80000000u) {
    // The highest extended leaf lies below 0x80000002, so no brand text is announced.
    regs[0] = 0x80000001u;
  }
}

void Branded(uint32_t leaf, uint32_t regs[4]) {
  OldAmd(leaf, regs);
  if (leaf == 0x80000000u) {
    regs[0] = 0x80000008u;
  } else if (leaf == 0x80000002u) {
    PutText(regs, "  Test Processor");
  } else if (leaf == 0x80000003u) {
    PutText(regs, " 9000 Pro\0\0\0\0\0\0\0");
  } else if (leaf == 0x80000004u) {
    // Fifteen written zeros plus the literal's own terminator make up the 16 bytes.
    PutText(regs, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");
  }
}

void NoLeaves(uint32_t, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
}

}  // namespace

TEST(ThreadProcessorTest, BaseFieldsAreKeptApartFromTheExtendedOnes) {
  Jvx::CPU cpu(&OldAmd);
  EXPECT_EQ(cpu.vendor_name(), "AuthenticAMD");
  // The signature is 0x631FB2. The family stays 15, not 15 + 6 = 21, and the model stays 0xB, not
  // 0x3B.
  EXPECT_EQ(cpu.family(), 15);
  EXPECT_EQ(cpu.extended_family(), 6);
  EXPECT_EQ(cpu.model(), 0xB);
  EXPECT_EQ(cpu.extended_model(), 3);
  EXPECT_EQ(cpu.stepping(), 2);
  EXPECT_EQ(cpu.type(), 1);
  EXPECT_EQ(cpu.cpu_name(), cpu.vendor_name());  // no brand leaves
}

TEST(ThreadProcessorTest, BrandStringKeepsLeadingBlanks) {
  Jvx::CPU cpu(&Branded);
  EXPECT_EQ(cpu.cpu_name(), "  Test Processor 9000 Pro");
}

TEST(ThreadProcessorTest, NoStandardLeavesLeaveItUnknown) {
  Jvx::CPU cpu(&NoLeaves);
  EXPECT_EQ(cpu.vendor_name(), "unknown");
  EXPECT_EQ(cpu.cpu_name(), "unknown");
  EXPECT_EQ(cpu.family(), 0);
  EXPECT_EQ(cpu.type(), 0);
}

TEST(ThreadProcessorTest, CopyReportsTheSameValues) {
  Jvx::CPU original(&Branded);
  Jvx::CPU copy(original);
  EXPECT_EQ(copy.vendor_name(), original.vendor_name());
  EXPECT_EQ(copy.cpu_name(), original.cpu_name());
  EXPECT_EQ(copy.family(), original.family());
  EXPECT_EQ(copy.extended_family(), original.extended_family());
  Jvx::CPU moved(std::move(copy));
  EXPECT_EQ(moved.cpu_name(), "  Test Processor 9000 Pro");
  Jvx::CPU native;
  EXPECT_FALSE(native.vendor_name().empty());
  EXPECT_FALSE(native.cpu_name().empty());
}
