// switch_table_test.cpp -- the switches' table laid out for a box with a proportional font,
// read back as the box draws it: tabs to the next stop, each line's extent measured.
#include "ui/switch_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "startup/command_line.h"

namespace {

// A proportional font: "W" and "m" twice as wide as the other characters.
int CharWidth(char c) { return c == 'W' || c == 'm' ? 12 : 6; }

int Measure(const char* text, size_t length, void*) {
    int width = 0;
    for (size_t i = 0; i < length; ++i) width += CharWidth(text[i]);
    return width;
}

struct DrawnLine {
    int textStart;     // where the text after the leading part and its tabs begins; -1 without tab
    int width;         // the extent of the whole line
    bool leadingTabs;  // the line begins with tabs: a description's further line
    std::string words;
};

// The lines as the box draws them, each tab moving on to the next stop.
std::vector<DrawnLine> Draw(const std::string& text, int tab) {
    std::vector<DrawnLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        DrawnLine drawn{-1, 0, !line.empty() && line[0] == '\t', ""};
        int x = 0;
        bool afterTab = false;
        for (char c : line) {
            if (c == '\t') {
                x = (x / tab + 1) * tab;
                afterTab = true;
                continue;
            }
            if (afterTab && drawn.textStart < 0) drawn.textStart = x;
            x += CharWidth(c);
            drawn.words += c;
        }
        drawn.width = x;
        lines.push_back(drawn);
    }
    return lines;
}

// The words of a text in order, whatever the blanks, tabs and line breaks between them.
std::string Words(const std::string& text) {
    std::istringstream in(text);
    std::string all;
    for (std::string word; in >> word;) all += word + " ";
    return all;
}

constexpr int kTab = 40;

}  // namespace

// Every description starts at one column past the widest switch, every line fits the box, a long
// description goes on in its column, and no word is lost or reordered. Checked on the texts of
// both programs and on a box so narrow that almost every description breaks.
TEST(SwitchTable, DescriptionsShareOneColumnAndLinesFitTheBox) {
    const char* const texts[] = {SwitchHelpText(), LinuxSwitchHelpText(),
                                 "-a\tshort\n-Wmmm\tthe widest switch of all here\n"};
    const int widths[] = {280, 200};
    for (const char* text : texts) {
        for (int maxWidth : widths) {
            SCOPED_TRACE(std::string(text).substr(0, 40) + " in " + std::to_string(maxWidth));
            TableMetrics metrics{Measure, nullptr, kTab, maxWidth};
            static char out[4096];
            ASSERT_TRUE(LayOutSwitchTable(text, metrics, out, sizeof out));
            int widestSwitch = 0;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) {
                const size_t tab = line.find('\t');
                if (tab != std::string::npos)
                    widestSwitch = std::max(widestSwitch, Measure(line.data(), tab, nullptr));
            }
            int column = -1;
            bool sawFurtherLine = false;
            for (const DrawnLine& line : Draw(out, kTab)) {
                EXPECT_LE(line.width, maxWidth) << line.words;
                if (line.textStart < 0) continue;
                if (column < 0) column = line.textStart;
                EXPECT_EQ(line.textStart, column) << line.words;
                sawFurtherLine = sawFurtherLine || line.leadingTabs;
            }
            // Two blanks at least between the widest switch and the column.
            EXPECT_GE(column, widestSwitch + 12);
            EXPECT_LT(column, widestSwitch + 12 + kTab);
            if (maxWidth == 200) EXPECT_TRUE(sawFurtherLine) << "no description broke";
            EXPECT_EQ(Words(out), Words(text));
        }
    }
}

TEST(SwitchTable, LongWordsPlainLinesAndAShortBuffer) {
    TableMetrics metrics{Measure, nullptr, kTab, 120};
    char out[256];
    // A word wider than its room stands alone; a plain line breaks at the left margin.
    ASSERT_TRUE(LayOutSwitchTable("-x\tab Averyveryverylongword cd\none two three four five six\n",
                                  metrics, out, sizeof out));
    EXPECT_STREQ(out, "-x\tab\n\tAveryveryverylongword\n\tcd\none two three four\nfive six\n");
    // A text without a final line break ends without one.
    ASSERT_TRUE(LayOutSwitchTable("-x\tab", metrics, out, sizeof out));
    EXPECT_STREQ(out, "-x\tab");
    // Too small a buffer: cut, terminated, and said so.
    char small[8];
    EXPECT_FALSE(LayOutSwitchTable("-x\tab cd ef gh\n", metrics, small, sizeof small));
    EXPECT_STREQ(small, "-x\tab c");
}
