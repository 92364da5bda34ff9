// html_text_test.cpp -- the text rules of the start and licence texts: HTML recognition, plain
// text turned into HTML, and HTML rendered as plain text.
#include "ui/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/heap.h"

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

std::string ToHtml(const std::string& text) {
    std::vector<char> buffer(HtmlWorkSize(text.size()), 0);
    text.copy(buffer.data(), text.size());
    TextToHtml(buffer.data());
    return buffer.data();
}

std::string ToPlain(const std::string& text) {
    char* plain = HtmlToPlainText(text.c_str());
    EXPECT_NE(plain, nullptr);
    if (plain == nullptr) return {};
    std::string result = plain;
    HeapRelease(plain);
    EXPECT_LE(result.size(), text.size());
    return result;
}

}  // namespace

TEST(HtmlTextTest, LooksLikeHtml) {
    struct Case {
        const char* text;
        bool html;
    };
    const Case cases[] = {
        {"a</b>c", true},
        {"x</p>y", true},
        {"<b>bold</b>", true},
        {"<b>opening tags only<br>", false},
        {"plain text", false},
        {"", false},
        {"</>", true},  // ">" at offset 2, the nearest it may be
        {"</a>", true},
        {"</12345678901234567>", true},    // ">" at offset 19
        {"</123456789012345678>", false},  // ">" at offset 20
        {"</abc", false},                  // the text ends before any ">"
        {"< /b>", false},                  // "/" must follow "<" directly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LooksLikeHtml(c.text), c.html);
    }
}

TEST(HtmlTextTest, PlainTextBecomesHtml) {
    struct Case {
        const char* text;
        const char* body;  // what follows the style element
    };
    const Case cases[] = {
        {"a  b\r\n\r\nc", "a &nbsp;b<br>c"},
        // One line break is kept for the browser to flow; N breaks give N - 1 "<br>".
        {"line\r\nnext", "line\r\nnext"},
        {"line\nnext", "line\nnext"},
        {"a\r\n\r\n\r\n\r\nb", "a<br><br><br>b"},
        {"a\n\n\nb", "a<br><br>b"},
        {"a    b", "a &nbsp;&nbsp;&nbsp;b"},
        {" lead", " lead"},
        // The start text the script joins with "<br>", and opening tags: markup stays markup.
        {"First piece of text<br>Second piece", "First piece of text<br>Second piece"},
        {"<b>bold?", "<b>bold?"},
        {"<a href=\"x\">link", "<a href=\"x\">link"},
        {"&copy; &#169; &amp;", "&copy; &#169; &amp;"},
        // What cannot be markup shows as written.
        {"5 < 6 and 7 > 3.", "5 &lt; 6 and 7 > 3."},
        {"use a<b for less-than.", "use a&lt;b for less-than."},
        {"a <1> <", "a &lt;1> &lt;"},
        {"R&D & co;", "R&amp;D &amp; co;"},
        {"&12345678901234567890;", "&amp;12345678901234567890;"},
        {"a\r\rb", "a\r\rb"},  // a CR alone is no line break
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToHtml(c.text), kStyle + c.body);
    }
    // The worst case grows six times and still fits its buffer.
    std::string blanks(300, ' ');
    std::string expected = kStyle + " ";
    for (int i = 1; i < 300; ++i) expected += "&nbsp;";
    EXPECT_EQ(ToHtml(blanks), expected);
}

TEST(HtmlTextTest, PlainTextStaysWithoutWorkBuffer) {
    ArmFault(FaultAlloc, 1);
    EXPECT_EQ(ToHtml("a  b"), "a  b");
    DisarmAllFaults();
}

TEST(HtmlTextTest, HtmlBecomesPlainText) {
    struct Case {
        const char* text;
        const char* plain;
    };
    const Case cases[] = {
        {"x</p>y", "x\r\n\r\ny"},
        {"x</P>y<BR>z", "x\r\n\r\ny\r\nz"},
        {"<b>bold</b> and <i>it</i>", "bold and it"},
        // Block elements end a line, and the next one starts without a blank.
        {"<h1>Velkor Demo</h1>\r\n<p>This installs it.</p>\r\n<p>Then this.</p>",
         "Velkor Demo\r\n\r\nThis installs it.\r\n\r\nThen this."},
        {"<ul>\n <li>one</li>\n <li>two\n</ul>done</b>", "one\r\ntwo\r\ndone"},
        {"<table><tr><td>a</td><td>b</td></tr>\n<tr><td>c</td></tr></table>", "a b\r\nc"},
        {"<p>one<p>two</p>", "one\r\ntwo"},
        {"a <br> b<br><br>c</b>", "a\r\nb\r\n\r\nc"},
        {"<b>x</b>\r\n   <BR/>  y", "x\r\ny"},
        {"<hr>x</h12>y</b>", "xy"},  // no block
        // HTML: line breaks become one blank, blanks collapse, entities vanish.
        {"a\r\n\r\nb</b>", "a b"},
        {"a   b</b>", "a b"},
        {"a&nbsp;b&amp;c&LT;d&quot;</b>", "a b&c<d\""},
        {"a&copy;b</b>", "ab"},  // other entities vanish
        {"a & b</b>", "a & b"},  // no ";" within reach
        {"a&12345678901234567890;b</b>", "a&12345678901234567890;b"},
        {"a&123456789012345678;b</b>", "ab"},  // ";" at offset 19
        // Styles are skipped whole, "<" to "</style>", without regard to case.
        {"<STYLE>p{a:b}</style>text</b>", "text"},
        // Plain text keeps its line breaks and entities; blanks still collapse, tags go.
        {"a\r\nb  c&amp;<b>d", "a\r\nb c&amp;d"},
        {"<unclosed tag", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToPlain(c.text), c.plain);
    }
}

TEST(HtmlTextTest, PlainTextRoundTrip) {
    // The fallback view's path for a plain text: to HTML, then to plain text, as the browser
    // would show it.
    struct Case {
        const char* text;
        const char* plain;
    };
    const Case cases[] = {
        {"a  b\r\n\r\nc", "a b\r\nc"},
        {"first\r\nsecond", "first second"},
        {"First piece of text<br>Second piece", "First piece of text\r\nSecond piece"},
        {"a <b>bold</b>", "a bold"},
        {"5 < 6 and 7 > 3.", "5 < 6 and 7 > 3."},
        {"use a<b for less-than.\r\n\r\nA & B", "use a<b for less-than.\r\nA & B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToPlain(ToHtml(c.text)), c.plain);
    }
}
