// The keys of kitty graphics commands: every key reaches its field, numbers are checked against
// their kind and range, and unknown keys are skipped.
#include "Platform/Terminal/TerminalGraphicsCommand.h"

#include <gtest/gtest.h>

// Parses key strings directly, with no emulator or escape sequence around them, and checks the
// resulting struct. The first test covers the accepted path: one string of single-letter keys,
// then an empty one for the defaults. The second runs a table of edge cases through the same parse
// call, comparing fields only where the command is valid.
TEST(TerminalGraphicsCommand, EveryKeyReachesItsField)
{
    // Keys are case-sensitive, so pairs such as s/S, x/X and c/C carry different values: if s=11
    // and S=9 were mixed up, width or dataSize would fail.
    const TerminalGraphicsCommand command = TerminalGraphicsCommand::parse(
        "a=T,t=f,o=z,d=Z,q=2,f=100,s=11,v=12,S=9,O=10,i=3,I=0,p=4,m=1,x=1,y=2,w=3,h=4,X=5,Y=6,c=7,r=8,C=1,U=1,z=-5");
    EXPECT_TRUE(command.valid);
    EXPECT_EQ(command.action, 'T');
    EXPECT_EQ(command.medium, 'f');
    EXPECT_EQ(command.compression, 'z');
    EXPECT_EQ(command.deleteWhat, 'Z');
    EXPECT_EQ(command.quiet, 2u);
    EXPECT_EQ(command.format, 100u);
    EXPECT_EQ(command.width, 11u);
    EXPECT_EQ(command.height, 12u);
    EXPECT_EQ(command.dataSize, 9u);
    EXPECT_EQ(command.dataOffset, 10u);
    EXPECT_EQ(command.imageId, 3u);
    EXPECT_EQ(command.placementId, 4u);
    EXPECT_TRUE(command.more);
    EXPECT_EQ(command.sourceX, 1u);
    EXPECT_EQ(command.sourceY, 2u);
    EXPECT_EQ(command.sourceWidth, 3u);
    EXPECT_EQ(command.sourceHeight, 4u);
    EXPECT_EQ(command.cellOffsetX, 5u);
    EXPECT_EQ(command.cellOffsetY, 6u);
    EXPECT_EQ(command.columns, 7u);
    EXPECT_EQ(command.rows, 8u);
    EXPECT_TRUE(command.keepCursor);
    EXPECT_TRUE(command.virtualPlacement);
    EXPECT_EQ(command.zIndex, -5);

    // An empty string is a valid command, so a sender may leave out every key that keeps its
    // default.
    const TerminalGraphicsCommand defaults = TerminalGraphicsCommand::parse("");
    EXPECT_TRUE(defaults.valid);
    EXPECT_EQ(defaults.action, 't');
    EXPECT_EQ(defaults.medium, 'd');
    EXPECT_EQ(defaults.format, 32u);
    EXPECT_EQ(defaults.deleteWhat, 'a');
    // No compression is the number 0, not the character '0'.
    EXPECT_EQ(defaults.compression, 0);
}

TEST(TerminalGraphicsCommand, ValuesOfTheWrongKindMakeTheCommandInvalid)
{
    struct Case {
        const char* keys;
        bool valid;
        std::uint32_t imageId;
        // The lowest value is written -2147483647 - 1 in the table because 2147483648, before the
        // minus applies, doesn't fit a 32-bit int.
        std::int32_t zIndex;
    };
    // Limits are tested on both sides: 4294967295 is the largest id, while 4294967296 would wrap
    // to 0 in 32 bits and must be refused instead.
    const Case cases[] = {
        {"i=4294967295", true, 4294967295u, 0},
        {"i=4294967296", false, 0, 0},
        {"i=99999999999", false, 0, 0},
        {"i=-1", false, 0, 0},
        {"i=12a", false, 0, 0},
        {"i=", false, 0, 0},
        {"i=+3", false, 0, 0},
        {"z=-2147483648", true, 0, -2147483647 - 1},
        {"z=2147483647", true, 0, 2147483647},
        {"z=2147483648", false, 0, 0},
        {"z=-2147483649", false, 0, 0},
        {"z=--1", false, 0, 0},
        {"a=TT", false, 0, 0},
        {"a=", false, 0, 0},
        {"ab", false, 0, 0},
        {"ii=1", false, 0, 0},
        {"i=5,,P=3,Q=2,H=1,V=1,", true, 5, 0}, // empty pairs and relative placement keys are skipped
        {"i=1,i=9", true, 9, 0},               // the last value counts
    };
    for (const Case& c : cases) {
        const TerminalGraphicsCommand command = TerminalGraphicsCommand::parse(c.keys);
        EXPECT_EQ(command.valid, c.valid) << c.keys;
        // In refused rows the id and z-index are only fillers; nothing is expected of an invalid
        // command's fields.
        if (c.valid) {
            EXPECT_EQ(command.imageId, c.imageId) << c.keys;
            EXPECT_EQ(command.zIndex, c.zIndex) << c.keys;
        }
    }
}
