// message_text_test.cpp -- the message texts by id: the built-in list, the string table of the
// Windows binaries built from it, and the rotating buffers.
#include <gtest/gtest.h>

#include <string>

#include "run/message_table.h"

namespace {

const int kDefinedIds[] = {
#define MESSAGE(id, name, text) id,
#define MESSAGE_ID(id, name)
#include "run/messages.def"
#undef MESSAGE
#undef MESSAGE_ID
};

}  // namespace

TEST(MessageText, GivesTheBuiltinTexts) {
    struct Case {
        int id;
        const char* text;
    };
    const Case cases[] = {
        {125, "Close"},
        {101, "Extracting %s"},
        // A quote and a line break inside a text survive the string table.
        {104, "The file \"%s\" header is corrupt"},
        {127,
         "Errors encountered while performing the operation\n"
         "Look at the information window for more details"},
        {516, ""},
        {835, ""},
        {122, ""},
        {0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(MessageText(c.id), c.text);
        EXPECT_STREQ(BuiltinMessage(c.id), c.text);
    }
}

TEST(MessageText, EveryListedTextComesBackUnchanged) {
    for (int id : kDefinedIds) {
        SCOPED_TRACE(id);
        EXPECT_STRNE(BuiltinMessage(id), "");
        EXPECT_STREQ(MessageText(id), BuiltinMessage(id));
    }
}

TEST(MessageText, TextsLastUntilEightMoreAreTaken) {
    const char* first = MessageText(125);
    const char* taken[7];
    for (int i = 0; i < 7; ++i) {
        taken[i] = MessageText(101);
        EXPECT_NE(taken[i], first);
    }
    EXPECT_STREQ(first, "Close");
    const char* ninth = MessageText(126);
    EXPECT_EQ(ninth, first) << "the ninth text takes the first buffer again";
    EXPECT_STREQ(first, "Error");
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(taken[i], "Extracting %s");
}
