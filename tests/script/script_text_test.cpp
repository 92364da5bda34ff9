// script_text_test.cpp -- reading the script text: lines and their values, fields, text blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/process.h"
#include "script/script.h"

namespace {

struct Line {
    std::string keyword;
    bool hasValue;
    std::string value;
    bool cut;
};

std::vector<Line> ReadLines(const std::string& text) {
    std::vector<Line> lines;
    char keyword[kScriptLineLimit];
    char value[kScriptLineLimit];
    bool hasValue = true;
    bool cut = true;
    const char* cursor = text.c_str();
    while ((cursor = ReadScriptLine(cursor, keyword, value, &hasValue, &cut, kScriptLineLimit)) !=
           nullptr) {
        lines.push_back({keyword, hasValue, value, cut});
    }
    // The end clears both flags as well.
    EXPECT_FALSE(hasValue);
    EXPECT_FALSE(cut);
    return lines;
}

void ExpectLines(const std::vector<Line>& got, const std::vector<Line>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].keyword, want[i].keyword);
        EXPECT_EQ(got[i].hasValue, want[i].hasValue);
        EXPECT_EQ(got[i].value, want[i].value);
        EXPECT_EQ(got[i].cut, want[i].cut);
    }
}

TEST(ReadScriptLine, LineEndsAndTheFirstEqualsSign) {
    struct Case {
        const char* text;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"Silent=1\nPath=C:\\App",
         {{"Silent", true, "1", false}, {"Path", true, "C:\\App", false}}},
        {"a=1\r\nb=2\nc=3\r\n",
         {{"a", true, "1", false}, {"b", true, "2", false}, {"c", true, "3", false}}},
        // A CR takes the character after it with it, whatever that is.
        {"a\rXb", {{"a", false, "", false}, {"b", false, "", false}}},
        {"a\r", {{"a", false, "", false}}},
        // Empty lines are lines with an empty keyword.
        {"\n\r\nx", {{"", false, "", false}, {"", false, "", false}, {"x", false, "", false}}},
        // Later "=" belong to the value; blanks stay on both sides.
        {"Setup =a=b= ", {{"Setup ", true, "a=b= ", false}}},
        {"Silent=", {{"Silent", true, "", false}}},
        {"=x", {{"", true, "x", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectLines(ReadLines(c.text), c.lines);
    }
}

TEST(ReadScriptLine, LongLinesAreCutAfter4095CharactersTheEqualsSignCounted) {
    const std::string longValue(4100, 'v');
    const std::string text = "Text=" + longValue + "\nNext";
    // "Text" and "=" are 5 of the 4095 characters taken.
    ExpectLines(ReadLines(text), {{"Text", true, std::string(4090, 'v'), true},
                                  {std::string(10, 'v'), false, "", false},
                                  {"Next", false, "", false}});

    // Exactly 4095 characters: the line is full, and the line break is an empty line.
    ExpectLines(ReadLines(std::string(4095, 'k') + "\nx"),
                {{std::string(4095, 'k'), false, "", true},
                 {"", false, "", false},
                 {"x", false, "", false}});
}

TEST(ReadScriptLine, WithoutAValueBufferTheLineIsTakenWhole) {
    const char* text = "Path=%VELKOR_SCRIPT_TEST%\nx";
    char keyword[kScriptLineLimit];
    bool cut = true;
    const char* next = ReadScriptLine(text, keyword, nullptr, nullptr, &cut, kScriptLineLimit);
    EXPECT_STREQ(keyword, "Path=%VELKOR_SCRIPT_TEST%");
    EXPECT_FALSE(cut);
    EXPECT_STREQ(next, "x");
    EXPECT_EQ(ReadScriptLine(nullptr, keyword, nullptr, nullptr, &cut, kScriptLineLimit), nullptr);
    EXPECT_EQ(ReadScriptLine("", keyword, nullptr, nullptr, nullptr, kScriptLineLimit), nullptr);
}

TEST(ReadScriptLine, ValuesAreExpandedAndCut) {
    SetProcessVariable("VELKOR_SCRIPT_TEST", "Velkor Apps");
    SetProcessVariable("VELKOR_SCRIPT_LONG", std::string(5000, 'L').c_str());
    struct Case {
        const char* text;
        std::string value;
    };
    const Case cases[] = {
        {"Path=%VELKOR_SCRIPT_TEST%\\Sub", "Velkor Apps\\Sub"},
        {"Title=a %VELKOR_SCRIPT_TEST% b", "a Velkor Apps b"},
        // Unknown names and a lone percent sign stay as written.
        {"Title=%VELKOR_NOT_SET_ANYWHERE% 50%", "%VELKOR_NOT_SET_ANYWHERE% 50%"},
        // The keyword is never expanded.
        {"%VELKOR_SCRIPT_TEST%=1", "1"},
        {"Text=%VELKOR_SCRIPT_LONG%", std::string(4095, 'L')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Line> lines = ReadLines(c.text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].value, c.value);
    }
    EXPECT_EQ(ReadLines("%VELKOR_SCRIPT_TEST%=1")[0].keyword, "%VELKOR_SCRIPT_TEST%");
}

std::vector<std::string> Fields(const char* text) {
    std::vector<std::string> fields;
    char field[kScriptLineLimit];
    const char* cursor = text;
    while (cursor != nullptr && *cursor != 0) {
        cursor = SplitField(cursor, field);
        fields.push_back(field);
    }
    return fields;
}

TEST(SplitField, CommasBlanksAndQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        // Blanks after a comma go; blanks before the first field and at a field's end stay.
        {" a ,\t b ,c ", {" a ", "b ", "c "}},
        {"\"x,y\",z", {"x,y", "z"}},
        {"\"C:\\My App\"\\bin,2", {"C:\\My App\\bin", "2"}},
        {"pre\"mid\"post", {"premidpost"}},
        // "" alone as a field is empty; anywhere else it is one quote.
        {"\"\",b", {"", "b"}},
        {"\"\"", {""}},
        {"\"\"x", {"\"x"}},
        {"a\"\"b", {"a\"b"}},
        {"\"a\"\"b\",c", {"a\"b", "c"}},
        {"a,\"\",c", {"a", "", "c"}},
        // A quote that nothing closes is a character of its own.
        {"5\" disk,b", {"5\" disk", "b"}},
        {"a,b\"", {"a", "b\""}},
        // An open quote runs to the next quote, across commas.
        {"\"a,b,c", {"\"a", "b", "c"}},
        {"\"a,b\"c,d", {"a,bc", "d"}},
        {"Question?@Title", {"Question?@Title"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Fields(c.text), c.fields);
    }
}

TEST(SplitField, EndOfTheText) {
    char field[kScriptLineLimit] = "stale";
    EXPECT_EQ(SplitField(nullptr, field), nullptr);
    EXPECT_STREQ(field, "");
    field[0] = 'x';
    EXPECT_EQ(SplitField("", field), nullptr);
    EXPECT_STREQ(field, "");
    // The last field leaves the cursor on the terminator; the next call reports the end.
    const char* text = "a,b";
    const char* next = SplitField(text, field);
    EXPECT_EQ(next, text + 2);
    next = SplitField(next, field);
    EXPECT_STREQ(field, "b");
    EXPECT_EQ(next, text + 3);
    EXPECT_EQ(SplitField(next, field), nullptr);
    EXPECT_STREQ(field, "");
    // A trailing comma ends on the terminator as well.
    const char* trailing = "a, ";
    EXPECT_EQ(SplitField(trailing, field), trailing + 3);
}

struct BlockRead {
    std::string block;
    std::string rest;
};

BlockRead ReadBlock(const std::string& text) {
    const char* cursor = text.c_str();
    char* block = ReadTextBlock(&cursor);
    BlockRead r;
    EXPECT_NE(block, nullptr);
    if (block != nullptr) r.block = block;
    r.rest = cursor;
    HeapRelease(block);
    return r;
}

TEST(ReadTextBlock, BracesTrailingSpacesAndTheEnd) {
    struct Case {
        const char* text;
        const char* block;
        const char* rest;
    };
    const Case cases[] = {
        {"{\r\nHello  \r\n}\r\nSilent=1", "Hello\r\n", "Silent=1"},
        // Whatever follows the opening brace goes with it; tabs are not trimmed.
        {"{ ignored\nA\n\nB \t \n}\nx", "A\r\n\r\nB \t\r\n", "x"},
        // Without a brace the block runs to a line that begins with "}".
        {"A\nB\n} and more\nC", "A\r\nB\r\n", "C"},
        {"A\nB", "A\r\nB\r\n", ""},
        // Only the first line may open; a later "{" is text, and so is " }".
        {"A\n{\n }\n}", "A\r\n{\r\n }\r\n", ""},
        {"{\n{\nx\n}", "x\r\n", ""},
        {"}\nx", "", "x"},
        {"", "", ""},
        // Lines are taken whole: no split at "=", no expansion.
        {"{\nOverwrite=%PATH%\n}", "Overwrite=%PATH%\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BlockRead r = ReadBlock(c.text);
        EXPECT_EQ(r.block, c.block);
        EXPECT_EQ(r.rest, c.rest);
    }
}

TEST(ReadTextBlock, CutLinesAreJoinedWithoutABreak) {
    // 4090 letters and 10 spaces, then "b": the cut falls inside the spaces, which stay.
    const std::string line = std::string(4090, 'a') + std::string(10, ' ') + "b";
    const std::string longer(9000, 'z');
    BlockRead r = ReadBlock("{\n" + line + "\n" + longer + "   \n}\nrest");
    EXPECT_EQ(r.block, line + "\r\n" + longer + "\r\n");
    EXPECT_EQ(r.rest, "rest");
}

TEST(ReadTextBlock, StopsBeforeTheTextPasses65531Characters) {
    // 16 lines of 4000 leave 16 * 4002 - 2 = 64030 characters before the last CR LF; a line
    // of 1501 more reaches 65531 exactly and is taken, one of 1502 is dropped with the rest.
    const std::string full(4000, 'f');
    std::string lines;
    for (int i = 0; i < 16; ++i) lines += full + "\n";
    std::string expected;
    for (int i = 0; i < 16; ++i) expected += full + "\r\n";
    struct Case {
        size_t lastLength;
        bool taken;
    };
    const Case cases[] = {{1501, true}, {1502, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastLength);
        const std::string last(c.lastLength, 'L');
        BlockRead r = ReadBlock(lines + last + "\nafter\n}\nrest");
        if (c.taken) {
            EXPECT_EQ(r.block.size(), 65535u);
            EXPECT_EQ(r.block, expected + last + "\r\n");
            // Nothing more fits: "after" is dropped, the closing brace is a script line.
            EXPECT_EQ(r.rest, "}\nrest");
        } else {
            EXPECT_EQ(r.block, expected);
            // The dropped line is consumed; what follows is read as script lines.
            EXPECT_EQ(r.rest, "after\n}\nrest");
        }
    }
}

TEST(ReadTextBlock, SpacesKeptAtACutNeverPushTheTextPastTheBuffer) {
    // 15 lines of 4000, then a line cut after "x" and 4094 spaces: the spaces stay in the text
    // (64125 characters) though the trimmed length is only 60031. Its 1500-character
    // continuation would end past the 64 KiB buffer, so the block stops before it.
    const std::string full(4000, 'f');
    std::string text, expected;
    for (int i = 0; i < 15; ++i) {
        text += full + "\n";
        expected += full + "\r\n";
    }
    const std::string cutPart = "x" + std::string(4094, ' ');
    text += cutPart + std::string(1500, 'y') + "\nnext\n}";
    BlockRead r = ReadBlock(text);
    EXPECT_EQ(r.block, expected + cutPart);
    EXPECT_EQ(r.rest, "next\n}");
}

}  // namespace
