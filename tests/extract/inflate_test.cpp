// inflate_test.cpp -- the Deflate and Deflate64 decoder on hand-built streams (every result,
// the window hand-overs, distances bounded by the member's own output, cancel, exact input
// consumption, input in pieces) and, natively, against zlib and 7-Zip on real data. Only the
// decoder runs here: the stream record is all it sees.
#include "extract/inflate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/bit_writer.h"
#include "support/test_files.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "support/file_walk.h"
#endif

namespace {

// ---- Running the decoder over a memory block ----

struct Decoded {
    InflateResult result = InflateResult::Done;
    Bytes output;
    std::vector<uint32_t> handOns;  // the count of every write
    std::vector<uint64_t> blocks;   // the packed bytes taken at every block's end
    int64_t unread = 0;             // bytes of the input the decoder did not take
};

struct Feed {
    // The input arrives as a first piece of this many bytes (0: the decoder starts with a
    // refill), then in pieces of pieceSize; each piece is a block of exactly its size.
    size_t firstPiece = SIZE_MAX;
    size_t pieceSize = SIZE_MAX;
    // Called at every write with its number (from 1); false fails the write.
    std::function<bool(int)> onWrite;
    // Called at every block's end with its number (from 1); false cancels.
    std::function<bool(int)> onBlock;
};

// The window, filled with a marker before every run so that no result can lean on what an
// earlier run left there.
uint8_t gWindow[kInflateWindowSize];
constexpr uint8_t kStale = 0xEE;

struct Feeder {
    const Bytes* input;
    const Feed* feed;
    Decoded* out;
    size_t given = 0;
    Bytes piece;
};

bool NextPiece(Feeder& f, InflateStream& stream, size_t limit) {
    const size_t n = std::min(limit, f.input->size() - f.given);
    if (n == 0) return false;
    f.piece.assign(f.input->begin() + f.given, f.input->begin() + f.given + n);
    f.given += n;
    stream.next = f.piece.data();
    stream.available = n;
    return true;
}

Decoded Decode(const Bytes& input, bool deflate64, const Feed& feed = {}) {
    std::memset(gWindow, kStale, sizeof gWindow);
    Decoded d;
    Feeder f{&input, &feed, &d};
    InflateStream stream;
    stream.window = gWindow;
    stream.context = &f;
    stream.refill = [](InflateStream& s) {
        Feeder& f = *static_cast<Feeder*>(s.context);
        return NextPiece(f, s, f.feed->pieceSize);
    };
    stream.write = [](InflateStream& s, const uint8_t* data, uint32_t count) {
        Feeder& f = *static_cast<Feeder*>(s.context);
        f.out->output.insert(f.out->output.end(), data, data + count);
        f.out->handOns.push_back(count);
        return !f.feed->onWrite || f.feed->onWrite(static_cast<int>(f.out->handOns.size()));
    };
    stream.blockDone = [](InflateStream& s, uint64_t consumed) {
        Feeder& f = *static_cast<Feeder*>(s.context);
        f.out->blocks.push_back(consumed);
        return !f.feed->onBlock || f.feed->onBlock(static_cast<int>(f.out->blocks.size()));
    };
    NextPiece(f, stream, feed.firstPiece);
    d.result = Inflate(stream, deflate64);
    d.unread = static_cast<int64_t>(stream.available + (input.size() - f.given));
    return d;
}

Bytes Window(size_t n) { return Bytes(gWindow, gWindow + n); }

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Repeat(const std::string& s, size_t total) {
    Bytes out;
    while (out.size() < total) out.push_back(static_cast<uint8_t>(s[out.size() % s.size()]));
    return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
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
    w.Put(19 - 4, 4);                                       // HCLEN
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

// Deflate's and Deflate64's length and distance codes, to write matches with (Deflate64 reads
// length code 285 as 3 plus 16 extra bits, and has distance codes 30 and 31).
const int kLengthBases[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtras[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistanceBases[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                17,   25,   33,   49,    65,    97,    129,   193,
                                257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const int kDistanceExtras[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

struct Coded {
    int symbol;
    int extraBits;
    uint32_t extra;
};

// A length of 3..258 (Deflate64 writes 258 as code 284 with 31).
Coded LengthCode(int length, bool deflate64) {
    if (length == 258 && !deflate64) return {285, 0, 0};
    int c = 27;
    while (kLengthBases[c] > length) --c;
    return {257 + c, kLengthExtras[c], static_cast<uint32_t>(length - kLengthBases[c])};
}

Coded DistanceCode(int distance) {
    int c = 31;
    while (kDistanceBases[c] > distance) --c;
    return {c, kDistanceExtras[c], static_cast<uint32_t>(distance - kDistanceBases[c])};
}

// A match in a fixed block.
void FixedMatch(BitWriter& w, int length, int distance, bool deflate64) {
    const Coded l = LengthCode(length, deflate64);
    FixedSymbol(w, l.symbol);
    w.Put(l.extra, l.extraBits);
    const Coded d = DistanceCode(distance);
    w.Code(d.symbol, 5);
    w.Put(d.extra, d.extraBits);
}

// Appends a match to plain as single bytes in increasing order would.
void AppendMatch(Bytes& plain, int length, int distance) {
    for (int k = 0; k < length; ++k) plain.push_back(plain[plain.size() - distance]);
}

// ---- The result table ----

constexpr InflateResult kDone = InflateResult::Done;
constexpr InflateResult kDamaged = InflateResult::DamagedData;
constexpr InflateResult kBadBlock = InflateResult::BadBlock;

struct StreamCase {
    const char* what;
    bool deflate64;
    std::function<void(BitWriter&)> build;
    InflateResult result;
    Bytes output;
};

const std::vector<StreamCase>& StreamCases() {
    static const std::vector<StreamCase> cases = {
        {"stored block", false, [](BitWriter& w) { StoredBlock(w, true, Text("stored")); }, kDone,
         Text("stored")},
        {"stored block of length 0",
         false,
         [](BitWriter& w) { StoredBlock(w, true, {}); },
         kDone,
         {}},
        {"stored block whose NLEN is not the complement",
         false,
         [](BitWriter& w) {
             Header(w, true, kStored);
             w.Align();
             w.Put(3, 16);       // LEN
             w.Put(0xFFFF, 16);  // NLEN: should be 0xFFFC
             w.Bytes(Text("abc"));
         },
         kDamaged,
         {}},
        {"block type 3", false, [](BitWriter& w) { Header(w, true, 3); }, kBadBlock, {}},
        {"no input at all: the block header is cut", false, [](BitWriter&) {}, kBadBlock, {}},
        {"fixed block with an overlapping match", false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "ab");
             FixedSymbol(w, 260);  // length 6
             w.Code(1, 5);         // distance 2
             FixedSymbol(w, 256);
         },
         kDone, Text("abababab")},
        {"two blocks, the second the final one", false,
         [](BitWriter& w) {
             StoredBlock(w, false, Text("one "));
             Header(w, true, kFixed);
             FixedText(w, "two");
             FixedSymbol(w, 256);
         },
         kDone, Text("one two")},
        {"Deflate: length code 285 is 258 without extra bits", false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "z");
             FixedSymbol(w, 285);  // 258
             w.Code(0, 5);         // distance 1
             FixedSymbol(w, 256);
         },
         kDone, Bytes(259, 'z')},
        {"Deflate64: length code 285 takes 16 extra bits", true,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "z");
             FixedSymbol(w, 285);
             w.Put(2, 16);  // length 3 + 2
             w.Code(0, 5);  // distance 1
             FixedSymbol(w, 256);
         },
         kDone, Bytes(6, 'z')},
        {"Deflate: distance code 30 is invalid",
         false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "abc");
             FixedSymbol(w, 257);
             w.Code(30, 5);  // distance code 30: Deflate64 only
             w.Put(0, 14);
             FixedSymbol(w, 256);
         },
         kDamaged,
         {}},
        {"Deflate: distance code 31 is invalid",
         false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "abc");
             FixedSymbol(w, 257);
             w.Code(31, 5);  // distance code 31: Deflate64 only
             w.Put(0, 14);
             FixedSymbol(w, 256);
         },
         kDamaged,
         {}},
        {"length codes 286 and 287 are invalid", true,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "abc");
             FixedSymbol(w, 286);  // no such length
             FixedSymbol(w, 256);
         },
         kDamaged, Text("abc")},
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
         kDone, Text("okoko")},
        {"HLIT 31 and HDIST 31 are accepted in Deflate64", true,
         [](BitWriter& w) {
             std::vector<int> lit(288, 9);
             for (int s = 0; s < 224; ++s) lit[s] = 8;
             auto c = DynamicHeader(w, true, lit, std::vector<int>(32, 5));
             Symbol(w, c, 'o');
             Symbol(w, c, 'k');
             Symbol(w, c, 256);
         },
         kDone, Text("ok")},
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
         kDone, Text("abcbcbc")},
        {"literal-only block without distance codes, HLIT 0", false,
         [](BitWriter& w) {
             auto c = DynamicHeader(w, true, UsualLiteralLengths(257), {0});
             Symbol(w, c, 'a');
             Symbol(w, c, 'b');
             Symbol(w, c, 256);
         },
         kDone, Text("ab")},
        {"no distance codes with HLIT above 0",
         false,
         [](BitWriter& w) {
             auto c = DynamicHeader(w, true, UsualLiteralLengths(258), {0});  // no distances
             Symbol(w, c, 'a');
             Symbol(w, c, 256);
         },
         kDamaged,
         {}},
        {"incomplete distance code is accepted", false,
         [](BitWriter& w) {
             auto c = DynamicHeader(w, true, UsualLiteralLengths(), {0, 2});  // half unused
             Symbol(w, c, 'a');
             Symbol(w, c, 'b');
             Symbol(w, c, 257);  // length 3
             Distance(w, c, 1);  // distance 2
             Symbol(w, c, 256);
         },
         kDone, Text("ababa")},
        {"incomplete literal/length code",
         false,
         [](BitWriter& w) {
             std::vector<int> lit = UsualLiteralLengths();
             lit['a'] = 3;  // leaves 1/8 of the code space unused
             auto c = DynamicHeader(w, true, lit, {1, 1});
             Symbol(w, c, 'a');
             Symbol(w, c, 256);
         },
         kDamaged,
         {}},
        {"a literal/length code of one 1-bit code counts as complete",
         false,
         [](BitWriter& w) {
             std::vector<int> lit(257, 0);
             lit[256] = 1;  // only the end of block, half the code space unused
             auto c = DynamicHeader(w, true, lit, {0});
             Symbol(w, c, 256);
         },
         kDone,
         {}},
        {"over-subscribed literal/length code",
         false,
         [](BitWriter& w) {
             std::vector<int> lit = UsualLiteralLengths();
             lit['c'] = 2;  // a fourth 2-bit code on top of a full code
             DynamicHeader(w, true, lit, {1, 1});
         },
         kBadBlock,
         {}},
        {"over-subscribed distance code",
         false,
         [](BitWriter& w) {
             DynamicHeader(w, true, UsualLiteralLengths(), {1, 1, 1});  // three 1-bit codes
         },
         kBadBlock,
         {}},
        {"repeat running past the declared lengths",
         false,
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
         kDamaged,
         {}},
        {"code-length code with no codes",
         false,
         [](BitWriter& w) {
             Header(w, true, kDynamic);
             w.Put(0, 5);                              // HLIT
             w.Put(0, 5);                              // HDIST
             w.Put(0, 4);                              // HCLEN: 4 lengths
             for (int i = 0; i < 4; ++i) w.Put(0, 3);  // all 0
         },
         kDamaged,
         {}},
        {"input ends inside the final block", false,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "truncat");  // no end of block follows
         },
         kDone, Text("truncat")},
        {"input ends inside an earlier block", false,
         [](BitWriter& w) {
             Header(w, false, kFixed);
             FixedText(w, "early");  // neither the end of block nor the final block follow
         },
         kBadBlock, Text("early")},
        {"input ends inside a stored block", false,
         [](BitWriter& w) {
             Header(w, true, kStored);
             w.Align();
             w.Put(10, 16);          // LEN: 10
             w.Put(~10u, 16);        // NLEN
             w.Bytes(Text("four"));  // 6 bytes short
         },
         // The byte at which the input ended is stored as its missing bits read: 0.
         kDone, Bytes{'f', 'o', 'u', 'r', 0}},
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
        if (c.result == kDone) {
            EXPECT_EQ(d.output, c.output);
            ASSERT_FALSE(d.handOns.empty());
            EXPECT_EQ(d.handOns.back(), d.output.size() % 65536);
        } else {
            // A failed member is not handed on past the last full window; its first bytes may
            // still be in the window.
            EXPECT_TRUE(d.handOns.empty());
            EXPECT_EQ(Window(c.output.size()), c.output);
        }
    }
}

TEST(Inflate, TakesExactlyTheMembersBytesAndLeavesTheRest) {
    // Whatever follows the stream stays unread, also when the fast loop read ahead.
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
        const Decoded d = Decode(Concat(w.Finish(), junk), false);
        EXPECT_EQ(d.result, kDone);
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
        {"exactly 65536 bytes: one full window, then an empty rest",
         false,
         [](BitWriter& w) {
             StoredBlock(w, false, Bytes(65535, 'x'));
             StoredBlock(w, true, Text("y"));
         },
         {65536, 0},
         Concat(Bytes(65535, 'x'), Text("y"))},
        {"Deflate64 length 65538 crosses a hand-over",
         true,
         [](BitWriter& w) {
             Header(w, true, kFixed);
             FixedText(w, "q");
             FixedSymbol(w, 285);
             w.Put(0xFFFF, 16);  // length 3 + 65535 = 65538
             w.Code(0, 5);       // distance 1
             FixedText(w, "!");
             FixedSymbol(w, 256);
         },
         {65536, 4},
         Concat(Bytes(65539, 'q'), Text("!"))},
        {"Deflate64 distance 65536 reaches a full window back",
         true,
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
         {65536, 4},
         [] {
             Bytes b = Repeat("0123456789abcdefghijklmnopqrstuvwxyz", 65535);
             b.push_back('#');
             b.insert(b.end(), b.begin(), b.begin() + 4);
             return b;
         }()},
        {"Deflate64 distance code 30 reaches 32769 back",
         true,
         [](BitWriter& w) {
             StoredBlock(w, false, Repeat("ABCDEFGHIJKLMNOPQRSTUVWXYZ!", 40000));
             Header(w, true, kFixed);
             FixedSymbol(w, 257);  // length 3
             w.Code(30, 5);        // distance code 30: 32769 + extra
             w.Put(0, 14);
             FixedSymbol(w, 256);
         },
         {40003},
         [] {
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
        EXPECT_EQ(d.result, kDone);
        EXPECT_EQ(d.handOns, c.handOns);
        EXPECT_TRUE(d.output == c.output);
    }
}

TEST(Inflate, DistancesReachOnlyTheMembersOwnOutput) {
    // A distance before the member's first byte is damaged data, whatever the window still
    // holds (the previous member's bytes when the engine runs). Each case runs as it is, short
    // enough for the careful path, and followed by 64 more bytes, which the fast loop takes.
    struct Match {
        int length;
        int distance;
    };
    struct Case {
        const char* what;
        bool deflate64;
        size_t before;  // bytes of output before the matches, in stored blocks
        std::vector<Match> matches;
        bool accepted;
    };
    const Case cases[] = {
        {"first match, distance 1", false, 0, {{3, 1}}, false},
        {"Deflate64: first match, distance 1", true, 0, {{3, 1}}, false},
        {"distance = output so far (1)", false, 1, {{5, 1}}, true},
        {"distance = output so far + 1", false, 100, {{4, 101}}, false},
        {"distance = output so far (100)", false, 100, {{4, 100}}, true},
        {"Deflate64: distance = output so far + 1", true, 100, {{9, 101}}, false},
        {"distance far beyond the output so far", false, 100, {{4, 1000}}, false},
        {"Deflate64: distance far beyond the output so far", true, 100, {{10, 30000}}, false},
        {"a later match reaching too far", false, 10, {{3, 10}, {3, 14}}, false},
        {"Deflate: 32768 back after 32767 bytes", false, 32767, {{10, 32768}}, false},
        {"Deflate: 32768 back after 32768 bytes", false, 32768, {{10, 32768}}, true},
        {"Deflate64: 65536 back after 65535 bytes", true, 65535, {{10, 65536}}, false},
        {"Deflate64: 65535 back after 65535 bytes, across the window's end",
         true,
         65535,
         {{10, 65535}},
         true},
        {"Deflate64: 65536 back after exactly one window", true, 65536, {{10, 65536}}, true},
        {"Deflate64: 65536 back, 100 bytes into the second window",
         true,
         65636,
         {{20, 65536}},
         true},
        // The first match's word copy runs past its end, over bytes of the previous window
        // that the second one reads.
        {"Deflate64: a copy's overrun is put back for a distance of 65536",
         true,
         65636,
         {{5, 50}, {8, 65536}},
         true},
    };
    for (const Case& c : cases) {
        for (bool followed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (followed ? ", followed by 64 bytes" : ""));
            Bytes plain = Repeat("0123456789abcdefghijklmnopqrstuvwxyz!", c.before);
            BitWriter w;
            for (size_t at = 0; at < c.before; at += 65535) {
                const size_t n = std::min<size_t>(65535, c.before - at);
                StoredBlock(w, false, Bytes(plain.begin() + at, plain.begin() + at + n));
            }
            Header(w, true, kFixed);
            for (const Match& m : c.matches) {
                FixedMatch(w, m.length, m.distance, c.deflate64);
                if (m.distance <= static_cast<int>(plain.size())) {
                    AppendMatch(plain, m.length, m.distance);
                }
            }
            FixedSymbol(w, 256);
            Bytes stream = w.Finish();
            if (followed) stream = Concat(stream, Bytes(64, 0x5A));
            const Decoded d = Decode(stream, c.deflate64);
            if (c.accepted) {
                EXPECT_EQ(d.result, kDone);
                EXPECT_TRUE(d.output == plain);
                EXPECT_EQ(d.unread, followed ? 64 : 0);
            } else {
                EXPECT_EQ(d.result, kDamaged);
            }
        }
    }
}

TEST(Inflate, WriteFailureStopsDecoding) {
    BitWriter w;
    StoredBlock(w, false, Bytes(65535, 'a'));
    StoredBlock(w, true, Bytes(65535, 'b'));
    Feed feed;
    feed.onWrite = [](int) { return false; };
    const Decoded d = Decode(w.Finish(), false, feed);
    EXPECT_EQ(d.result, InflateResult::OutputFailed);
    EXPECT_EQ(d.handOns, std::vector<uint32_t>{65536});
}

TEST(Inflate, CancelStopsAfterTheCurrentBlock) {
    // The click arrives while the first full window is handed on, in the middle of the second
    // block: that block is finished, the third is never read.
    BitWriter w;
    StoredBlock(w, false, Bytes(65535, 'a'));
    StoredBlock(w, false, Bytes(10, 'b'));
    StoredBlock(w, true, Text("ccc"));
    bool clicked = false;
    Feed feed;
    feed.onWrite = [&](int) {
        clicked = true;
        return true;
    };
    feed.onBlock = [&](int) { return !clicked; };
    const Decoded d = Decode(w.Finish(), false, feed);
    EXPECT_EQ(d.result, InflateResult::Cancelled);
    EXPECT_EQ(d.handOns, std::vector<uint32_t>{65536});
    EXPECT_EQ(d.unread, 1 + 4 + 3);  // the third block: header byte, LEN, NLEN, data
    EXPECT_EQ(d.blocks, (std::vector<uint64_t>{5 + 65535, 5 + 65535 + 5 + 10}));
}

TEST(Inflate, ReportsThePackedBytesTakenAfterEveryBlock) {
    BitWriter w;
    StoredBlock(w, false, Bytes(1000, 'a'));
    Header(w, false, kFixed);
    FixedText(w, "abc");  // 3 + 3 * 8 + 7 bits: ends in the 5th byte
    FixedSymbol(w, 256);
    StoredBlock(w, true, Bytes(1000, 'c'));
    const Bytes stream = w.Finish();
    const Decoded d = Decode(stream, false);
    EXPECT_EQ(d.result, kDone);
    // The fixed block's end shares its byte with the next block's header.
    EXPECT_EQ(d.blocks, (std::vector<uint64_t>{1005, 1010, stream.size()}));
}

// ---- Random streams, codes of every length, input in pieces ----

// Code lengths 1, 2, ..., 14, 15, 15 for the given symbols: a complete code whose longest codes
// go through sub-tables of both widths' roots.
std::vector<int> SkewedLengths(size_t count, const std::vector<int>& symbols) {
    std::vector<int> l(count, 0);
    for (size_t i = 0; i < symbols.size(); ++i) l[symbols[i]] = std::min<int>(15, i + 1);
    return l;
}

// A stream of dynamic blocks of random literals and matches drawn from the symbols that have
// codes; plain gets what it decodes to.
Bytes RandomDynamicStream(uint32_t seed, bool deflate64, int blocks, int symbolsPerBlock,
                          const std::vector<int>& literal, const std::vector<int>& distance,
                          Bytes* plain) {
    uint32_t x = seed;
    auto next = [&x](uint32_t n) {
        x = x * 1103515245 + 12345;
        return (x >> 8) % n;
    };
    std::vector<int> literals, lengths, distances;
    for (int s = 0; s < static_cast<int>(literal.size()); ++s) {
        if (literal[s] == 0) continue;
        if (s < 256) literals.push_back(s);
        if (s > 256 && s < 286) lengths.push_back(s);
    }
    for (int s = 0; s < static_cast<int>(distance.size()); ++s) {
        if (distance[s] != 0 && s < (deflate64 ? 32 : 30)) distances.push_back(s);
    }
    BitWriter w;
    plain->clear();
    for (int b = 0; b < blocks; ++b) {
        auto c = DynamicHeader(w, b == blocks - 1, literal, distance);
        for (int i = 0; i < symbolsPerBlock; ++i) {
            std::vector<int> reachable;
            for (int dc : distances) {
                if (kDistanceBases[dc] <= static_cast<int>(plain->size())) reachable.push_back(dc);
            }
            if (reachable.empty() || lengths.empty() || next(3) == 0) {
                const int v = literals[next(static_cast<uint32_t>(literals.size()))];
                Symbol(w, c, v);
                plain->push_back(static_cast<uint8_t>(v));
                continue;
            }
            const int ls = lengths[next(static_cast<uint32_t>(lengths.size()))];
            int base = kLengthBases[ls - 257];
            int extraBits = kLengthExtras[ls - 257];
            uint32_t extra = next(1u << extraBits);
            if (deflate64 && ls == 285) {
                // 3 + 16 bits; mostly short, so that the streams stay small.
                base = 3;
                extraBits = 16;
                extra = next(4) == 0 ? next(65536) : next(300);
            }
            const int dc = reachable[next(static_cast<uint32_t>(reachable.size()))];
            int dist = kDistanceBases[dc] + static_cast<int>(next(1u << kDistanceExtras[dc]));
            if (dist > static_cast<int>(plain->size())) dist = kDistanceBases[dc];
            Symbol(w, c, ls);
            w.Put(extra, extraBits);
            Distance(w, c, dc);
            w.Put(static_cast<uint32_t>(dist - kDistanceBases[dc]), kDistanceExtras[dc]);
            AppendMatch(*plain, base + static_cast<int>(extra), dist);
        }
        Symbol(w, c, 256);
    }
    return w.Finish();
}

struct RandomKind {
    const char* what;
    bool deflate64;
    int blocks;
    int symbols;
    std::vector<int> literal;
    std::vector<int> distance;
};

const std::vector<RandomKind>& RandomKinds() {
    static const std::vector<RandomKind> kinds = {
        {"short codes", false, 3, 4000, UsualLiteralLengths(), std::vector<int>(30, 5)},
        {"codes of 1 to 15 bits", false, 2, 3000,
         SkewedLengths(
             286, {'a', 258, 'b', 'c', 265, 'd', 'e', 270, 'f', 'g', 'h', 'i', 277, 256, 284, 'j'}),
         SkewedLengths(30, {0, 4, 1, 9, 12, 2, 15, 20, 25, 5, 29, 7, 18, 22, 27, 28})},
        {"Deflate64: codes of 1 to 15 bits, the longest lengths and distances", true, 2, 1500,
         SkewedLengths(
             286, {'a', 258, 'b', 'c', 265, 'd', 'e', 270, 'f', 'g', 'h', 'i', 277, 256, 'j', 285}),
         SkewedLengths(32, {0, 4, 1, 9, 12, 2, 15, 20, 25, 5, 29, 7, 18, 30, 27, 31})},
    };
    return kinds;
}

TEST(Inflate, CodesOfEveryLength) {
    // The 12- to 15-bit codes, the end of block and length codes among them, are decoded
    // through sub-tables; the 16 extra bits of a Deflate64 length after a 15-bit code are the
    // longest symbol there is.
    for (const RandomKind& k : RandomKinds()) {
        SCOPED_TRACE(k.what);
        Bytes plain;
        const Bytes stream = RandomDynamicStream(11, k.deflate64, k.blocks, k.symbols, k.literal,
                                                 k.distance, &plain);
        const Decoded d = Decode(Concat(stream, Bytes(16, 0x3C)), k.deflate64);
        EXPECT_EQ(d.result, kDone);
        EXPECT_TRUE(d.output == plain);
        EXPECT_EQ(d.unread, 16);
    }
}

TEST(Inflate, InputInPiecesChangesNothing) {
    // Whole, and cut at places inside blocks: every way of feeding the input gives the same
    // result, the same output and takes the same bytes, wherever a piece ends in a symbol.
    for (const RandomKind& k : RandomKinds()) {
        Bytes plain;
        const Bytes stream = Concat(
            RandomDynamicStream(5, k.deflate64, k.blocks, k.symbols, k.literal, k.distance, &plain),
            Bytes(16, 0x3C));  // the next record
        for (size_t cut : {stream.size(), stream.size() - 17, stream.size() / 2 + 3,
                           stream.size() / 3 + 1, size_t{9000}}) {
            const Bytes part(stream.begin(), stream.begin() + cut);
            const Decoded reference = Decode(part, k.deflate64);
            const Feed feeds[] = {{0, 8192},    {1, 8192}, {5, 8192}, {13, 8192},
                                  {4099, 8192}, {0, 1},    {3, 7},    {31, 33}};
            for (const Feed& feed : feeds) {
                SCOPED_TRACE(std::string(k.what) + ", cut at " + std::to_string(cut) +
                             ", pieces of " + std::to_string(feed.firstPiece) + " then " +
                             std::to_string(feed.pieceSize));
                const Decoded d = Decode(part, k.deflate64, feed);
                EXPECT_EQ(d.result, reference.result);
                EXPECT_EQ(d.handOns, reference.handOns);
                EXPECT_TRUE(d.output == reference.output);
                EXPECT_EQ(d.unread, reference.unread);
                EXPECT_EQ(d.blocks, reference.blocks);
            }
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
    AppendFilesBelow(folder, out, limit, 4000000);
    if (out->size() > limit) out->resize(limit);
}

void ExpectDecodesTo(const Bytes& stream, bool deflate64, const Bytes& plain) {
    Bytes withTail = stream;
    withTail.insert(withTail.end(), 16, 0x5A);  // the next record of the archive
    const Decoded d = Decode(withTail, deflate64);
    EXPECT_EQ(d.result, kDone);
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
    const Setting settings[] = {{0, Z_DEFAULT_STRATEGY},
                                {1, Z_DEFAULT_STRATEGY},
                                {6, Z_DEFAULT_STRATEGY},
                                {9, Z_DEFAULT_STRATEGY},
                                {6, Z_FIXED},
                                {6, Z_HUFFMAN_ONLY},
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
