// inflate_test.cpp -- the Deflate and Deflate64 decoder on hand-built streams (every result
// code, the window hand-overs, cancel, exact input consumption) and, natively, against zlib
// and 7-Zip on real data.
#include "extract/inflate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/engine_state.h"
#include "archive/input.h"
#include "extract/open.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "run/run_state.h"
#include "support/bit_writer.h"
#include "support/test_files.h"
#include "support/test_front_end.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

// ---- Running the decoder over a memory block ----

struct Decoded {
    int result = 0;
    Bytes output;
    std::vector<uint32_t> handOns;  // the count of every output step call
    int64_t unread = 0;             // bytes of the block the decoder did not take
};

Decoded* gCapture = nullptr;
// When set, called at every output step with the step's number (from 1); its value is the
// step's result.
std::function<int(int)> gStepHook;

int CaptureStep(const uint8_t* data, uint32_t count) {
    gCapture->output.insert(gCapture->output.end(), data, data + count);
    gCapture->handOns.push_back(count);
    return gStepHook ? gStepHook(static_cast<int>(gCapture->handOns.size())) : 0;
}

// The window's contents before the member starts (the previous member's bytes).
Bytes gWindowBefore;

Decoded Decode(const Bytes& stream, bool deflate64) {
    static Bytes input;
    input = stream;
    input.reserve(input.size() + 1);
    ResetEngine();
    ResetTestAnswers();
    gRunState.cancelState = CancelNone;
    if (!gWindowBefore.empty()) {
        std::memcpy(gEngine.outputWindow, gWindowBefore.data(), gWindowBefore.size());
    }
    InputBuffer& in = gEngine.input;
    in.buffer = input.data();
    in.current = input.data();
    in.available = static_cast<int64_t>(input.size());
    in.packedLeft = 0;
    in.archiveSize = static_cast<int64_t>(input.size());
    in.currentEntry = &gEngine.placeholderEntry;
    Decoded d;
    gCapture = &d;
    gEngine.outputStep = CaptureStep;
    d.result = Inflate(deflate64);
    d.unread = in.available > 0 ? in.available : 0;
    gCapture = nullptr;
    gStepHook = nullptr;
    gWindowBefore.clear();
    return d;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Repeat(const std::string& s, size_t total) {
    Bytes out;
    while (out.size() < total) out.push_back(static_cast<uint8_t>(s[out.size() % s.size()]));
    return out;
}

// ---- Stream pieces ----

enum BlockType { kStored = 0, kFixed = 1, kDynamic = 2 };

void Header(BitWriter& w, bool final, int type) {
    w.Put(final ? 1 : 0, 1);
    w.Put(type, 2);
}

// A symbol of the fixed literal/length code.
void FixedSymbol(BitWriter& w, int symbol) {
    if (symbol < 144) {
        w.Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        w.Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        w.Code(symbol - 256, 7);
    } else {
        w.Code(0xC0 + symbol - 280, 8);
    }
}

void FixedText(BitWriter& w, const std::string& s) {
    for (char c : s) FixedSymbol(w, static_cast<uint8_t>(c));
}

void StoredBlock(BitWriter& w, bool final, const Bytes& data) {
    Header(w, final, kStored);
    w.Align();
    w.Put(static_cast<uint32_t>(data.size()), 16);   // LEN
    w.Put(~static_cast<uint32_t>(data.size()), 16);  // NLEN
    w.Bytes(data);
}

// Canonical codes of a list of code lengths, as Deflate assigns them.
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
    int count[17] = {};
    for (int l : lengths) ++count[l];
    count[0] = 0;
    uint32_t next[17] = {};
    uint32_t code = 0;
    for (int l = 1; l <= 16; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
    }
    return codes;
}

// A dynamic block's code description, the faulty part of a case set by hand.
struct DynamicCode {
    std::vector<int> literal;   // 257..288 lengths
    std::vector<int> distance;  // 1..32 lengths
    std::vector<uint32_t> literalCodes;
    std::vector<uint32_t> distanceCodes;
};

// The code-length code used by every dynamic header here: the lengths 0..15 as 4-bit codes
// (symbols 0..15), 16..18 unused; complete.
const int kLengthCodeLengths[19] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0};
const uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Writes the dynamic header for code (every length as one plain code-length symbol).
DynamicCode DynamicHeader(BitWriter& w, bool final, std::vector<int> literal,
                          std::vector<int> distance) {
    Header(w, final, kDynamic);
    w.Put(static_cast<uint32_t>(literal.size() - 257), 5);  // HLIT
    w.Put(static_cast<uint32_t>(distance.size() - 1), 5);   // HDIST
    w.Put(19 - 4, 4);                                        // HCLEN
    for (uint8_t symbol : kLengthOrder) w.Put(kLengthCodeLengths[symbol], 3);
    const std::vector<uint32_t> lengthCodes =
        CanonicalCodes(std::vector<int>(kLengthCodeLengths, kLengthCodeLengths + 19));
    for (int l : literal) w.Code(lengthCodes[l], 4);
    for (int l : distance) w.Code(lengthCodes[l], 4);
    DynamicCode code{literal, distance, CanonicalCodes(literal), CanonicalCodes(distance)};
    return code;
}

void Symbol(BitWriter& w, const DynamicCode& c, int symbol) {
    w.Code(c.literalCodes[symbol], c.literal[symbol]);
}
void Distance(BitWriter& w, const DynamicCode& c, int symbol) {
    w.Code(c.distanceCodes[symbol], c.distance[symbol]);
}

// A literal/length code in which 'a', 'b' and the end of block have 2-bit codes and every
// other symbol one of the two next lengths that fill the last quarter: complete.
std::vector<int> UsualLiteralLengths(int count = 286) {
    std::vector<int> l(count, 0);
    l['a'] = 2;
    l['b'] = 2;
    l[256] = 2;
    std::vector<int> others;
    for (int s = 0; s < count; ++s) {
        if (s != 'a' && s != 'b' && s != 256) others.push_back(s);
    }
    // The last quarter holds `units` codes of length `longer`, two of which make one code of
    // length longer - 1.
    const int n = static_cast<int>(others.size());
    int units = 1;
    int longer = 2;
    while (units < n) {
        units <<= 1;
        ++longer;
    }
    const int shorterCount = units - n;
    for (int i = 0; i < n; ++i) l[others[i]] = i < shorterCount ? longer - 1 : longer;
    return l;
}

// ---- The result table ----

struct StreamCase {
    const char* what;
    bool deflate64;
    std::function<void(BitWriter&)> build;
    int result;
    Bytes output;
};

const std::vector<StreamCase>& StreamCases() {
    static const std::vector<StreamCase> cases = {
        {"stored block", false, [](BitWriter& w) { StoredBlock(w, true, Text("stored")); }, 0,
         Text("stored")},
        {"stored block of length 0", false, [](BitWriter& w) { StoredBlock(w, true, {}); }, 0,
         {}},
        {"stored block whose NLEN is not the complement", false,
         [](BitWriter& w) {
             Header(w, true, kStored);
             w.Align();
             w.Put(3, 16);       // LEN
             w.Put(0xFFFF, 16);  // NLEN: should be 0xFFFC
             w.Bytes(Text("abc"));
         },
         1, {}},
        {"block type 3", false, [](BitWriter& w) { Header(w, true, 3); }, 2, {}},
        {"no input at all: the block header is cut", false, [](BitWriter&) {}, 2, {}},
        {"fixed block with an overlapping match", false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "ab");
             FixedSymbol(w, 260);  // length 6
             w.Code(1, 5);         // distance 2
             FixedSymbol(w, 256);
         },
         0, Text("abababab")},
        {"two blocks, the second the final one", false,
         [](BitWriter& w) {
             StoredBlock(w, false, Text("one "));
             Header(w, true, kFixed);
             FixedText(w, "two");
             FixedSymbol(w, 256);
         },
         0, Text("one two")},
        {"Deflate: length code 285 is 258 without extra bits", false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "z");
             FixedSymbol(w, 285);  // 258
             w.Code(0, 5);         // distance 1
             FixedSymbol(w, 256);
         },
         0, Bytes(259, 'z')},
        {"Deflate64: length code 285 takes 16 extra bits", true,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "z");
             FixedSymbol(w, 285);
             w.Put(2, 16);  // length 3 + 2
             w.Code(0, 5);  // distance 1
             FixedSymbol(w, 256);
         },
         0, Bytes(6, 'z')},
        {"Deflate: distance code 30 is invalid", false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "abc");
             FixedSymbol(w, 257);
             w.Code(30, 5);  // distance code 30: Deflate64 only
             w.Put(0, 14);
             FixedSymbol(w, 256);
         },
         1, {}},
        {"Deflate: distance code 31 is invalid", false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "abc");
             FixedSymbol(w, 257);
             w.Code(31, 5);  // distance code 31: Deflate64 only
             w.Put(0, 14);
             FixedSymbol(w, 256);
         },
         1, {}},
        {"length codes 286 and 287 are invalid", true,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "abc");
             FixedSymbol(w, 286);  // no such length
             FixedSymbol(w, 256);
         },
         1, Text("abc")},
        {"HLIT 31 and HDIST 31 are accepted in Deflate", false,
         [](BitWriter& w) {
             std::vector<int> lit(288, 9);
             for (int s = 0; s < 224; ++s) lit[s] = 8;
             auto c = DynamicHeader(w, true, lit, std::vector<int>(32, 5));
             Symbol(w, c, 'o');
             Symbol(w, c, 'k');
             Symbol(w, c, 257);  // length 3
             Distance(w, c, 1);  // distance 2
             Symbol(w, c, 256);
         },
         0, Text("okoko")},
        {"HLIT 31 and HDIST 31 are accepted in Deflate64", true,
         [](BitWriter& w) {
             std::vector<int> lit(288, 9);
             for (int s = 0; s < 224; ++s) lit[s] = 8;
             auto c = DynamicHeader(w, true, lit, std::vector<int>(32, 5));
             Symbol(w, c, 'o');
             Symbol(w, c, 'k');
             Symbol(w, c, 256);
         },
         0, Text("ok")},
        {"dynamic block with usual codes and a match", false,
         [](BitWriter& w) {
             auto c = DynamicHeader(w, true, UsualLiteralLengths(), {1, 1});
             Symbol(w, c, 'a');
             Symbol(w, c, 'b');
             Symbol(w, c, 'c');
             Symbol(w, c, 258);  // length 4
             Distance(w, c, 1);  // distance 2
             Symbol(w, c, 256);
         },
         0, Text("abcbcbc")},
        {"literal-only block without distance codes, HLIT 0", false,
         [](BitWriter& w) {
             auto c = DynamicHeader(w, true, UsualLiteralLengths(257), {0});
             Symbol(w, c, 'a');
             Symbol(w, c, 'b');
             Symbol(w, c, 256);
         },
         0, Text("ab")},
        {"no distance codes with HLIT above 0", false,
         [](BitWriter& w) {
             auto c = DynamicHeader(w, true, UsualLiteralLengths(258), {0});  // no distances
             Symbol(w, c, 'a');
             Symbol(w, c, 256);
         },
         1, {}},
        {"incomplete distance code is accepted", false,
         [](BitWriter& w) {
             auto c = DynamicHeader(w, true, UsualLiteralLengths(), {0, 2});  // half unused
             Symbol(w, c, 'a');
             Symbol(w, c, 'b');
             Symbol(w, c, 257);  // length 3
             Distance(w, c, 1);  // distance 2
             Symbol(w, c, 256);
         },
         0, Text("ababa")},
        {"incomplete literal/length code", false,
         [](BitWriter& w) {
             std::vector<int> lit = UsualLiteralLengths();
             lit['a'] = 3;  // leaves 1/8 of the code space unused
             auto c = DynamicHeader(w, true, lit, {1, 1});
             Symbol(w, c, 'a');
             Symbol(w, c, 256);
         },
         1, {}},
        {"a literal/length code of one 1-bit code counts as complete", false,
         [](BitWriter& w) {
             std::vector<int> lit(257, 0);
             lit[256] = 1;  // only the end of block, half the code space unused
             auto c = DynamicHeader(w, true, lit, {0});
             Symbol(w, c, 256);
         },
         0, {}},
        {"over-subscribed literal/length code", false,
         [](BitWriter& w) {
             std::vector<int> lit = UsualLiteralLengths();
             lit['c'] = 2;  // a fourth 2-bit code on top of a full code
             DynamicHeader(w, true, lit, {1, 1});
         },
         2, {}},
        {"over-subscribed distance code", false,
         [](BitWriter& w) {
             DynamicHeader(w, true, UsualLiteralLengths(), {1, 1, 1});  // three 1-bit codes
         },
         2, {}},
        {"repeat running past the declared lengths", false,
         [](BitWriter& w) {
             Header(w, true, kDynamic);
             w.Put(0, 5);   // HLIT: 257
             w.Put(0, 5);   // HDIST: 1
             w.Put(14, 4);  // HCLEN: 18 code-length code lengths
             // Code-length code: symbols 1 and 18 with 1-bit codes (1 -> 0, 18 -> 1).
             for (int i = 0; i < 18; ++i) {
                 const uint8_t symbol = kLengthOrder[i];
                 w.Put(symbol == 18 || symbol == 1 ? 1 : 0, 3);
             }
             w.Code(1, 1);
             w.Put(127, 7);  // 138 zeros
             w.Code(1, 1);
             w.Put(108, 7);  // 119 zeros: 257 in all
             w.Code(1, 1);
             w.Put(0, 7);  // 11 more zeros: one length is left to declare
         },
         1, {}},
        {"code-length code with no codes", false,
         [](BitWriter& w) {
             Header(w, true, kDynamic);
             w.Put(0, 5);  // HLIT
             w.Put(0, 5);  // HDIST
             w.Put(0, 4);  // HCLEN: 4 lengths
             for (int i = 0; i < 4; ++i) w.Put(0, 3);  // all 0
         },
         1, {}},
        {"input ends inside the final block", false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "truncat");  // no end of block follows
         },
         0, Text("truncat")},
        {"input ends inside an earlier block", false,
         [](BitWriter& w) {
             Header(w, false, kFixed);
             FixedText(w, "early");  // neither the end of block nor the final block follow
         },
         2, Text("early")},
        {"input ends inside a stored block", false,
         [](BitWriter& w) {
             Header(w, true, kStored);
             w.Align();
             w.Put(10, 16);         // LEN: 10
             w.Put(~10u, 16);       // NLEN
             w.Bytes(Text("four"));  // 6 bytes short
         },
         // The byte at which the input ended is stored as its missing bits read: 0.
         0, Bytes{'f', 'o', 'u', 'r', 0}},
    };
    return cases;
}

TEST(Inflate, ResultsOfHandBuiltStreams) {
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.what);
        BitWriter w;
        c.build(w);
        const Decoded d = Decode(w.Finish(), c.deflate64);
        EXPECT_EQ(d.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(d.output, c.output);
            ASSERT_FALSE(d.handOns.empty());
            EXPECT_EQ(d.handOns.back(), d.output.size() % 65536);
        } else {
            // A failed member is not handed on past the last full window; its first bytes may
            // still be in the window.
            EXPECT_TRUE(d.handOns.empty());
            const Bytes& window = Bytes(gEngine.outputWindow, gEngine.outputWindow + c.output.size());
            EXPECT_EQ(window, c.output);
        }
    }
}

TEST(Inflate, TakesExactlyTheMembersBytesAndLeavesTheRest) {
    // Whatever follows the stream stays in the buffer, also when the fast loop read ahead.
    const Bytes junk(40, 0xA5);
    struct Case {
        const char* what;
        std::function<void(BitWriter&)> build;
    };
    const Case cases[] = {
        {"fixed block",
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "the fast loop must give back what it read ahead");
             FixedSymbol(w, 256);
         }},
        {"stored then fixed",
         [](BitWriter& w) {
             StoredBlock(w, false, Text("plain "));
             Header(w, true, kFixed);
             FixedText(w, "and coded");
             FixedSymbol(w, 256);
         }},
        {"dynamic",
         [](BitWriter& w) {
             auto c = DynamicHeader(w, true, UsualLiteralLengths(), {1, 1});
             for (int i = 0; i < 30; ++i) Symbol(w, c, i % 3 == 0 ? 'a' : 'b');
             Symbol(w, c, 256);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitWriter w;
        c.build(w);
        Bytes stream = w.Finish();
        stream.insert(stream.end(), junk.begin(), junk.end());
        const Decoded d = Decode(stream, false);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.unread, static_cast<int64_t>(junk.size()));
    }
}

TEST(Inflate, HandsOnWholeWindowsAndTheRest) {
    struct Case {
        const char* what;
        bool deflate64;
        std::function<void(BitWriter&)> build;
        std::vector<uint32_t> handOns;
        Bytes output;
    };
    const Case cases[] = {
        {"exactly 65536 bytes: one full window, then an empty rest", false,
         [](BitWriter& w) {
             StoredBlock(w, false, Bytes(65535, 'x'));
             StoredBlock(w, true, Text("y"));
         },
         {65536, 0}, [] { Bytes b(65535, 'x'); b.push_back('y'); return b; }()},
        {"Deflate64 length 65538 crosses a hand-over", true,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "q");
             FixedSymbol(w, 285);
             w.Put(0xFFFF, 16);  // length 3 + 65535 = 65538
             w.Code(0, 5);       // distance 1
             FixedText(w, "!");
             FixedSymbol(w, 256);
         },
         {65536, 4}, [] { Bytes b(65539, 'q'); b.push_back('!'); return b; }()},
        {"Deflate64 distance 65536 reaches a full window back", true,
         [](BitWriter& w) {
             const Bytes first = Repeat("0123456789abcdefghijklmnopqrstuvwxyz", 65535);
             StoredBlock(w, false, first);
             StoredBlock(w, false, Text("#"));
             Header(w, true, kFixed);
             FixedSymbol(w, 258);  // length 4
             w.Code(31, 5);        // distance code 31: 49153 + extra
             w.Put(16383, 14);     // 65536
             FixedSymbol(w, 256);
         },
         {65536, 4}, [] {
             Bytes b = Repeat("0123456789abcdefghijklmnopqrstuvwxyz", 65535);
             b.push_back('#');
             b.insert(b.end(), b.begin(), b.begin() + 4);
             return b;
         }()},
        {"Deflate64 distance code 30 reaches 32769 back", true,
         [](BitWriter& w) {
             StoredBlock(w, false, Repeat("ABCDEFGHIJKLMNOPQRSTUVWXYZ!", 40000));
             Header(w, true, kFixed);
             FixedSymbol(w, 257);  // length 3
             w.Code(30, 5);        // distance code 30: 32769 + extra
             w.Put(0, 14);
             FixedSymbol(w, 256);
         },
         {40003}, [] {
             Bytes b = Repeat("ABCDEFGHIJKLMNOPQRSTUVWXYZ!", 40000);
             const size_t from = b.size() - 32769;
             b.insert(b.end(), b.begin() + from, b.begin() + from + 3);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitWriter w;
        c.build(w);
        const Decoded d = Decode(w.Finish(), c.deflate64);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.handOns, c.handOns);
        EXPECT_TRUE(d.output == c.output);
    }
}

TEST(Inflate, DistanceBeyondTheOutputReadsThePreviousMembersWindow) {
    for (bool deflate64 : {false, true}) {
        SCOPED_TRACE(deflate64 ? "Deflate64" : "Deflate");
        gWindowBefore = Bytes(65536, 0);
        const Bytes tail = Text("left over");
        std::memcpy(gWindowBefore.data() + 65536 - 100, tail.data(), tail.size());
        BitWriter w;
        Header(w, true, kFixed);
        FixedSymbol(w, 264);  // length 10
        w.Code(13, 5);        // distance code 13: 97 + extra
        w.Put(3, 6);          // 100
        FixedSymbol(w, 256);
        const Decoded d = Decode(w.Finish(), deflate64);
        EXPECT_EQ(d.result, 0);
        Bytes expected = tail;
        expected.push_back(0);
        EXPECT_EQ(d.output, expected);
    }
}

TEST(Inflate, ThePreviousMembersWindowHoldsOnlyItsOutput) {
    // A Deflate member ends with a short match; a Deflate64 member after it reads the window
    // just past that match's end, where the bytes from before the first member must still be.
    gWindowBefore = Bytes(65536, 0xEE);
    BitWriter w;
    Header(w, true, kFixed);
    FixedText(w, "0123456789");
    FixedSymbol(w, 257);  // length 3
    w.Code(6, 5);         // distance code 6: 9 + extra
    w.Put(1, 2);          // 10
    FixedSymbol(w, 256);
    Bytes first = w.Finish();
    first.insert(first.end(), 32, 0);  // the next member's header, read ahead of need
    const Decoded one = Decode(first, false);
    ASSERT_EQ(one.result, 0);
    ASSERT_EQ(one.output, Text("0123456789012"));

    gWindowBefore.assign(gEngine.outputWindow, gEngine.outputWindow + 65536);
    BitWriter v;
    Header(v, true, kFixed);
    FixedSymbol(v, 266);  // length 13 + extra
    v.Put(1, 1);          // 14
    v.Code(31, 5);        // distance code 31: 49153 + extra
    v.Put(16383, 14);     // 65536: from position 0 of the window
    FixedSymbol(v, 256);
    const Decoded two = Decode(v.Finish(), true);
    EXPECT_EQ(two.result, 0);
    Bytes expected = Text("0123456789012");
    expected.push_back(0xEE);
    EXPECT_EQ(two.output, expected);
}

TEST(Inflate, OutputFailureEndsDecodingWithItsResult) {
    BitWriter w;
    StoredBlock(w, false, Bytes(65535, 'a'));
    StoredBlock(w, true, Bytes(65535, 'b'));
    gStepHook = [](int) { return 50; };
    const Decoded d = Decode(w.Finish(), false);
    EXPECT_EQ(d.result, 50);
    EXPECT_EQ(d.handOns, std::vector<uint32_t>{65536});
}

TEST(Inflate, CancelStopsAfterTheCurrentBlock) {
    // The click arrives while the first full window is handed on, in the middle of the second
    // block: that block is finished, the third is never read.
    BitWriter w;
    StoredBlock(w, false, Bytes(65535, 'a'));
    StoredBlock(w, false, Bytes(10, 'b'));
    StoredBlock(w, true, Text("ccc"));
    gStepHook = [](int) {
        gRunState.cancelState = CancelRequested;
        return 0;
    };
    const Decoded d = Decode(w.Finish(), false);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.handOns, std::vector<uint32_t>{65536});
    EXPECT_EQ(d.unread, 1 + 4 + 3);  // the third block: header byte, LEN, NLEN, data
    EXPECT_EQ(gTestAnswers.progressCalls, 1);  // after the first block only
    gRunState.cancelState = CancelNone;
}

TEST(Inflate, ReportsProgressAfterEveryBlock) {
    BitWriter w;
    StoredBlock(w, false, Bytes(1000, 'a'));
    StoredBlock(w, false, Bytes(1000, 'b'));
    StoredBlock(w, true, Bytes(1000, 'c'));
    const Decoded d = Decode(w.Finish(), false);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(gTestAnswers.progressCalls, 3);
    EXPECT_EQ(gTestAnswers.lastPercent, 100u);  // every packed byte consumed
}

TEST(Inflate, OutOfMemoryWhileBuildingTablesGivesThree) {
    struct Case {
        const char* what;
        std::function<void(BitWriter&)> build;
        int allocations;  // tables the block builds
    };
    const Case cases[] = {
        {"fixed block",
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "x");
             FixedSymbol(w, 256);
         },
         2},
        {"dynamic block",
         [](BitWriter& w) {
             auto c = DynamicHeader(w, true, UsualLiteralLengths(), {1, 1});
             Symbol(w, c, 'a');
             Symbol(w, c, 256);
         },
         3},
    };
    for (const Case& c : cases) {
        for (int nth = 1; nth <= c.allocations; ++nth) {
            SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(nth));
            BitWriter w;
            c.build(w);
            ReleaseFixedTables();
            ArmFault(FaultAlloc, nth);
            const Decoded d = Decode(w.Finish(), false);
            DisarmAllFaults();
            EXPECT_EQ(d.result, 3);
        }
    }
    // Nothing half-built stays in the fixed-table cache: the next fixed block works.
    BitWriter w;
    Header(w, true, kFixed);
    FixedText(w, "x");
    FixedSymbol(w, 256);
    EXPECT_EQ(Decode(w.Finish(), false).output, Text("x"));
    ReleaseFixedTables();
}

// ---- The same stream through the engine's file reader ----

// Decodes stream with its first `inMemory` bytes already in the reader's buffer and the rest
// read from a file in the reader's 8 KiB refills, so the fast loop hands over to the byte path
// at every refill, wherever that falls in a symbol.
Decoded DecodeThroughFile(const Bytes& stream, bool deflate64, size_t inMemory, TempDir& dir) {
    const std::string path = dir.Join("packed.bin");
    EXPECT_TRUE(WriteWholeFile(path, Bytes(stream.begin() + inMemory, stream.end())));
    File file;
    EXPECT_TRUE(file.Open(path.c_str(), nullptr, false, false));
    static uint8_t buffer[kInputBufferAlloc];
    std::memcpy(buffer, stream.data(), inMemory);
    ResetEngine();
    ResetTestAnswers();
    InputBuffer& in = gEngine.input;
    in.buffer = buffer;
    in.current = buffer;
    in.available = static_cast<int64_t>(inMemory);
    in.archiveFile = &file;
    in.archiveSize = static_cast<int64_t>(stream.size());
    in.packedLeft = static_cast<int64_t>(stream.size() - inMemory);
    in.currentEntry = &gEngine.placeholderEntry;
    Decoded d;
    gCapture = &d;
    gEngine.outputStep = CaptureStep;
    d.result = Inflate(deflate64);
    // What the member still has: the visible rest of the buffer and what was never loaded.
    d.unread = (in.available > 0 ? in.available : 0) + (in.packedLeft > 0 ? in.packedLeft : 0);
    gCapture = nullptr;
    in.archiveFile = nullptr;
    file.Close();
    return d;
}

// Deflate's length and distance codes, to write matches with.
const int kLengthBases[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtras[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistanceBases[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistanceExtras[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A stream of dynamic blocks with random literals and matches; plain gets what it decodes to.
Bytes RandomDynamicStream(uint32_t seed, int blocks, Bytes* plain) {
    uint32_t x = seed;
    auto next = [&x](uint32_t n) {
        x = x * 1103515245 + 12345;
        return (x >> 8) % n;
    };
    BitWriter w;
    plain->clear();
    for (int b = 0; b < blocks; ++b) {
        auto c = DynamicHeader(w, b == blocks - 1, UsualLiteralLengths(), std::vector<int>(30, 5));
        for (int i = 0; i < 4000; ++i) {
            if (plain->size() < 3 || next(3) == 0) {
                const int v = next(4) == 0 ? static_cast<int>(next(256)) : 'a' + next(2);
                Symbol(w, c, v);
                plain->push_back(static_cast<uint8_t>(v));
                continue;
            }
            const int lc = static_cast<int>(next(29));
            const int length = kLengthBases[lc] + static_cast<int>(next(1u << kLengthExtras[lc]));
            if (length > 258) continue;
            int dc = static_cast<int>(next(30));
            while (kDistanceBases[dc] > static_cast<int>(plain->size())) --dc;
            int dist = kDistanceBases[dc] + static_cast<int>(next(1u << kDistanceExtras[dc]));
            if (dist > static_cast<int>(plain->size())) dist = kDistanceBases[dc];
            Symbol(w, c, 257 + lc);
            w.Put(length - kLengthBases[lc], kLengthExtras[lc]);
            Distance(w, c, dc);
            w.Put(dist - kDistanceBases[dc], kDistanceExtras[dc]);
            for (int k = 0; k < length; ++k) plain->push_back((*plain)[plain->size() - dist]);
        }
        Symbol(w, c, 256);
    }
    return w.Finish();
}

TEST(Inflate, RefillsAnywhereInASymbolChangeNothing) {
    TempDir dir;
    Bytes plain;
    Bytes stream = RandomDynamicStream(11, 3, &plain);
    {
        const Decoded whole = Decode(stream, false);
        ASSERT_EQ(whole.result, 0);
        ASSERT_TRUE(whole.output == plain);
    }
    stream.insert(stream.end(), 16, 0x3C);  // the next record
    // Whole, and cut at places inside blocks: every way of reading gives the same result,
    // the same output and takes the same bytes.
    for (size_t cut : {stream.size(), stream.size() - 17, stream.size() / 2 + 3,
                       stream.size() / 3 + 1, size_t{9000}}) {
        const Bytes part(stream.begin(), stream.begin() + cut);
        const Decoded reference = Decode(part, false);
        for (size_t inMemory : {size_t{0}, size_t{1}, size_t{5}, size_t{13}, size_t{4099}}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", " + std::to_string(inMemory) +
                         " bytes in memory");
            const Decoded d = DecodeThroughFile(part, false, inMemory, dir);
            EXPECT_EQ(d.result, reference.result);
            EXPECT_EQ(d.handOns, reference.handOns);
            EXPECT_TRUE(d.output == reference.output);
            EXPECT_EQ(d.unread, reference.unread);
        }
    }
}

#ifndef _WIN32

// ---- zlib and 7-Zip as oracles (native only) ----

// zlib is loaded at run time, so that only this test depends on it.
struct Zlib {
    decltype(&::deflateInit2_) init = nullptr;
    decltype(&::deflate) run = nullptr;
    decltype(&::deflateEnd) end = nullptr;
    decltype(&::zlibVersion) version = nullptr;
    bool Load() {
        void* lib = dlopen("libz.so.1", RTLD_NOW);
        if (lib == nullptr) return false;
        init = reinterpret_cast<decltype(init)>(dlsym(lib, "deflateInit2_"));
        run = reinterpret_cast<decltype(run)>(dlsym(lib, "deflate"));
        end = reinterpret_cast<decltype(end)>(dlsym(lib, "deflateEnd"));
        version = reinterpret_cast<decltype(version)>(dlsym(lib, "zlibVersion"));
        return init && run && end && version;
    }
    // A raw Deflate stream of data.
    Bytes Compress(const Bytes& data, int level, int strategy) const {
        z_stream s{};
        init(&s, level, Z_DEFLATED, -15, 9, strategy, version(),
                     static_cast<int>(sizeof(z_stream)));
        Bytes out(data.size() + data.size() / 8 + 1024);
        s.next_in = const_cast<Bytef*>(data.data());
        s.avail_in = static_cast<uInt>(data.size());
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        run(&s, Z_FINISH);
        out.resize(s.total_out);
        end(&s);
        return out;
    }
};

Bytes RandomBytes(size_t n, uint32_t seed, int alphabet) {
    Bytes b(n);
    uint32_t x = seed;
    for (auto& c : b) {
        x = x * 1103515245 + 12345;
        c = static_cast<uint8_t>((x >> 16) % alphabet);
    }
    return b;
}

// Up to limit bytes of regular files under folder, concatenated.
void CollectFiles(const std::string& folder, Bytes* out, size_t limit) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir)) {
        if (out->size() >= limit) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            CollectFiles(path, out, limit);
        } else if (S_ISREG(st.st_mode) && st.st_size < 4000000) {
            Bytes data;
            if (ReadWholeFile(path, &data)) out->insert(out->end(), data.begin(), data.end());
        }
    }
    closedir(dir);
    if (out->size() > limit) out->resize(limit);
}

void ExpectDecodesTo(const Bytes& stream, bool deflate64, const Bytes& plain) {
    Bytes withTail = stream;
    withTail.insert(withTail.end(), 16, 0x5A);  // the next record of the archive
    const Decoded d = Decode(withTail, deflate64);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.output.size(), plain.size());
    EXPECT_TRUE(d.output == plain);
    EXPECT_EQ(d.unread, 16);
    for (size_t i = 0; i + 1 < d.handOns.size(); ++i) ASSERT_EQ(d.handOns[i], 65536u);
}

TEST(InflateOracle, DecodesWhatZlibMakes) {
    Zlib z;
    ASSERT_TRUE(z.Load());
    Bytes real;
    CollectFiles("/usr/share/doc", &real, 3000000);
    CollectFiles("/usr/share/common-licenses", &real, 3500000);
    ASSERT_GT(real.size(), 100000u);
    struct Data {
        const char* what;
        Bytes bytes;
    };
    const Data data[] = {
        {"random bytes", RandomBytes(300000, 7, 256)},
        {"random text of 4 letters", RandomBytes(400000, 9, 4)},
        {"one byte repeated", Bytes(200000, 'r')},
        {"files under /usr/share", real},
        {"empty", {}},
    };
    struct Setting {
        int level;
        int strategy;
    };
    const Setting settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY},
                                {6, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY},
                                {6, Z_FIXED},            {6, Z_HUFFMAN_ONLY},
                                {6, Z_RLE}};
    for (const Data& d : data) {
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(d.what) + ", level " + std::to_string(s.level) +
                         ", strategy " + std::to_string(s.strategy));
            ExpectDecodesTo(z.Compress(d.bytes, s.level, s.strategy), false, d.bytes);
        }
    }
}

// The packed data of the only member of a ZIP archive with a plain local header.
Bytes OnlyMembersData(const Bytes& zip) {
    if (zip.size() < 30) return {};
    auto u16 = [&](size_t at) { return static_cast<size_t>(zip[at] | zip[at + 1] << 8); };
    auto u32 = [&](size_t at) { return static_cast<size_t>(u16(at) | u16(at + 2) << 16); };
    const size_t start = 30 + u16(26) + u16(28);
    const size_t packed = u32(18);
    if (start + packed > zip.size()) return {};
    return Bytes(zip.begin() + start, zip.begin() + start + packed);
}

TEST(InflateOracle, DecodesDeflate64FromSevenZip) {
    TempDir dir;
    Bytes real;
    CollectFiles("/usr/share/doc", &real, 1500000);
    const Bytes plain[] = {real, Repeat("Deflate64 reaches 64 KiB back. ", 300000),
                           RandomBytes(200000, 3, 16)};
    for (const Bytes& p : plain) {
        const std::string source = dir.Join("data.bin");
        const std::string zip = dir.Join("data.zip");
        ASSERT_TRUE(WriteWholeFile(source, p));
        std::remove(zip.c_str());
        const std::string command = "cd '" + dir.path() +
                                    "' && 7z a -tzip -mm=Deflate64 -mx=9 data.zip data.bin "
                                    ">/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        Bytes archive;
        ASSERT_TRUE(ReadWholeFile(zip, &archive));
        ASSERT_EQ(archive[8], 9);  // method 9
        ExpectDecodesTo(OnlyMembersData(archive), true, p);
    }
}

#endif

}  // namespace
