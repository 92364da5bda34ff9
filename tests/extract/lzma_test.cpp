// lzma_test.cpp -- the LZMA decoder on member data that 7-Zip, Python's lzma module and
// zipfile wrote (make-fixtures.sh), with and without the end marker, in one piece and in small
// pieces; damaged, cut and mis-sized streams; the header's properties; the window's hand-overs,
// progress, cancel and a failed write; natively also on streams that liblzma makes here. Only
// the decoder runs: the stream record is all it sees.
#include "extract/lzma.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.h"

#ifndef _WIN32
#include <lzma.h>
#endif

namespace {

struct Decoded {
    LzmaResult result = LzmaResult::Done;
    Bytes output;
    std::vector<uint32_t> writes;    // the count of every write
    std::vector<uint64_t> progress;  // the packed bytes taken at every progress call
    int64_t unread = 0;              // bytes of the input the decoder did not take
};

struct Feed {
    size_t pieceSize = SIZE_MAX;          // the input arrives in pieces of this size
    std::function<bool(int)> onWrite;     // at every write, its number from 1; false fails it
    std::function<bool(int)> onProgress;  // at every progress call; false cancels
};

struct Feeder {
    const Bytes* input;
    const Feed* feed;
    Decoded* out;
    size_t given = 0;
    Bytes piece;  // a block of exactly the piece's size, so that the sanitizer sees overreads
};

bool NextPiece(InflateStream& s) {
    Feeder& f = *static_cast<Feeder*>(s.context);
    const size_t n = std::min(f.feed->pieceSize, f.input->size() - f.given);
    if (n == 0) return false;
    f.piece.assign(f.input->begin() + f.given, f.input->begin() + f.given + n);
    f.given += n;
    s.next = f.piece.data();
    s.available = n;
    return true;
}

Decoded Decode(const Bytes& packed, uint64_t unpacked, bool marker, const Feed& feed = {}) {
    Decoded d;
    Feeder f{&packed, &feed, &d};
    InflateStream stream;
    stream.context = &f;
    stream.refill = NextPiece;
    stream.write = [](InflateStream& s, const uint8_t* data, uint32_t count) {
        Feeder& fd = *static_cast<Feeder*>(s.context);
        fd.out->output.insert(fd.out->output.end(), data, data + count);
        fd.out->writes.push_back(count);
        return !fd.feed->onWrite || fd.feed->onWrite(static_cast<int>(fd.out->writes.size()));
    };
    stream.blockDone = [](InflateStream& s, uint64_t consumed) {
        Feeder& fd = *static_cast<Feeder*>(s.context);
        fd.out->progress.push_back(consumed);
        return !fd.feed->onProgress ||
               fd.feed->onProgress(static_cast<int>(fd.out->progress.size()));
    };
    d.result = DecodeLzma(stream, unpacked, marker);
    d.unread = static_cast<int64_t>(stream.available + (packed.size() - f.given));
    return d;
}

struct Case {
    std::string name;
    bool marker;
    Bytes packed;
    Bytes plain;
};

// The member data the real tools wrote, as make-fixtures.sh left it.
std::vector<Case> ToolCases() {
    std::vector<Case> cases;
    std::ifstream list(HostPath(FixturePath("lzma/cases.txt")));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        Case c;
        int marker = 0;
        if (!(fields >> c.name >> marker)) continue;
        c.marker = marker != 0;
        EXPECT_TRUE(ReadWholeFile(FixturePath("lzma/" + c.name + ".packed"), &c.packed));
        EXPECT_TRUE(ReadWholeFile(FixturePath("lzma/" + c.name + ".plain"), &c.plain));
        cases.push_back(c);
    }
    return cases;
}

const Case* Find(const std::vector<Case>& cases, const std::string& name) {
    for (const Case& c : cases) {
        if (c.name == name) return &c;
    }
    ADD_FAILURE() << "no fixture " << name;
    return nullptr;
}

// The member header with the given properties, before a stream.
Bytes Header(uint32_t lc, uint32_t lp, uint32_t pb, uint32_t dictionary, uint16_t size = 5) {
    Bytes h = {9, 20, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
               static_cast<uint8_t>((pb * 5 + lp) * 9 + lc)};
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(dictionary >> (8 * i)));
    return h;
}

TEST(Lzma, DecodesWhatTheToolsWrite) {
    const std::vector<Case> cases = ToolCases();
    ASSERT_GE(cases.size(), 20u) << "no fixtures in " << FixturePath("lzma");
    bool sawMarker = false, sawNoMarker = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (c.marker ? sawMarker : sawNoMarker) = true;
        for (size_t piece : {SIZE_MAX, size_t{1}, size_t{7}}) {
            const Decoded d = Decode(c.packed, c.plain.size(), c.marker, Feed{piece});
            EXPECT_EQ(d.result, LzmaResult::Done) << piece;
            EXPECT_TRUE(d.output == c.plain) << piece;
            // Exactly the member's bytes are taken.
            EXPECT_EQ(d.unread, 0) << piece;
            for (uint32_t n : d.writes) EXPECT_LE(n, 65536u);
        }
    }
    EXPECT_TRUE(sawMarker && sawNoMarker);
}

TEST(Lzma, WindowHandOversProgressAndCancel) {
    const std::vector<Case> cases = ToolCases();
    const Case* c = Find(cases, "py_long_matches");  // 300,000 bytes in 127
    ASSERT_NE(c, nullptr);
    const Decoded d = Decode(c->packed, c->plain.size(), c->marker);
    ASSERT_EQ(d.result, LzmaResult::Done);
    // Pieces of 64 KiB, the last what is left; progress after each full one, never backwards.
    const std::vector<uint32_t> writes = {65536, 65536, 65536, 65536, 300000 - 4 * 65536};
    EXPECT_EQ(d.writes, writes);
    ASSERT_GE(d.progress.size(), 4u);
    for (size_t i = 1; i < d.progress.size(); ++i) EXPECT_GE(d.progress[i], d.progress[i - 1]);
    EXPECT_LE(d.progress.back(), c->packed.size());

    Feed cancel;
    cancel.onProgress = [](int n) { return n < 2; };
    const Decoded cancelled = Decode(c->packed, c->plain.size(), c->marker, cancel);
    EXPECT_EQ(cancelled.result, LzmaResult::Cancelled);
    EXPECT_EQ(cancelled.output.size(), 2u * 65536);

    Feed failing;
    failing.onWrite = [](int n) { return n < 3; };
    const Decoded failed = Decode(c->packed, c->plain.size(), c->marker, failing);
    EXPECT_EQ(failed.result, LzmaResult::OutputFailed);
    EXPECT_EQ(failed.writes.size(), 3u);
}

// A dictionary smaller than the data wraps the window many times; a window no larger than the
// member serves a member smaller than its dictionary.
TEST(Lzma, WindowSmallerOrLargerThanTheData) {
    const std::vector<Case> cases = ToolCases();
    for (const char* name : {"py_far_dict_4k", "7z_d4k_text", "7z_far"}) {
        const Case* c = Find(cases, name);
        ASSERT_NE(c, nullptr);
        const Decoded d = Decode(c->packed, c->plain.size(), c->marker);
        EXPECT_EQ(d.result, LzmaResult::Done) << name;
        EXPECT_TRUE(d.output == c->plain) << name;
    }
    // The largest dictionary allowed, for a member of one byte.
    const Case* one = Find(cases, "py_one");
    ASSERT_NE(one, nullptr);
    Bytes big = Header(3, 0, 2, kLzmaMaxDictionary);
    big.insert(big.end(), one->packed.begin() + 9, one->packed.end());
    const Decoded d = Decode(big, 1, true);
    EXPECT_EQ(d.result, LzmaResult::Done);
    EXPECT_EQ(d.output, Bytes{'A'});
}

TEST(Lzma, PropertiesOutOfRangeAreRefused) {
    struct Bad {
        const char* what;
        Bytes header;
        LzmaResult result;
    };
    const Bad cases[] = {
        {"lc + lp = 5", Header(3, 2, 2, 1 << 16), LzmaResult::BadProperties},
        {"lc = 5", Header(5, 0, 2, 1 << 16), LzmaResult::BadProperties},
        {"lc = 4, lp = 1", Header(4, 1, 2, 1 << 16), LzmaResult::BadProperties},
        {"property byte 225", Header(0, 0, 5, 1 << 16), LzmaResult::BadProperties},
        {"dictionary of 256 MiB and one byte", Header(3, 0, 2, kLzmaMaxDictionary + 1),
         LzmaResult::BadProperties},
        {"property size 4", Header(3, 0, 2, 1 << 16, 4), LzmaResult::BadProperties},
        {"property size 261", Header(3, 0, 2, 1 << 16, 261), LzmaResult::BadProperties},
        {"header cut", Bytes{9, 20, 5, 0, 0x5D, 0, 0}, LzmaResult::DamagedData},
        {"no header", Bytes{}, LzmaResult::DamagedData},
    };
    const std::vector<Case> tools = ToolCases();
    const Case* text = Find(tools, "py_text");
    ASSERT_NE(text, nullptr);
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes packed = c.header;
        if (c.header.size() == 9) {
            packed.insert(packed.end(), text->packed.begin() + 9, text->packed.end());
        }
        const Decoded d = Decode(packed, text->plain.size(), true);
        EXPECT_EQ(d.result, c.result);
        EXPECT_TRUE(d.output.empty());
    }
}

TEST(Lzma, DamagedCutAndMisSizedStreams) {
    const std::vector<Case> cases = ToolCases();
    for (const char* name : {"py_text", "7z_no_eos_text", "zipfile_far", "7z_lp2_binary"}) {
        const Case* c = Find(cases, name);
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(name);
        const uint64_t size = c->plain.size();
        // Cut anywhere: never a whole member.
        for (size_t keep : {size_t{9}, size_t{10}, size_t{13}, size_t{14}, c->packed.size() / 2,
                            c->packed.size() - 2, c->packed.size() - 1}) {
            const Bytes cut(c->packed.begin(), c->packed.begin() + keep);
            EXPECT_EQ(Decode(cut, size, c->marker).result, LzmaResult::DamagedData) << keep;
        }
        // A flipped byte is refused or gives other bytes, which the CRC then refuses.
        for (size_t at = 14; at < c->packed.size(); at += c->packed.size() / 23 + 1) {
            Bytes flipped = c->packed;
            flipped[at] ^= 0x41;
            const Decoded d = Decode(flipped, size, c->marker);
            EXPECT_TRUE(d.result == LzmaResult::DamagedData || d.output != c->plain) << at;
            EXPECT_LE(d.output.size(), size);
        }
        // The range coder's first byte is 0, and its code below the full range.
        Bytes start = c->packed;
        start[9] = 1;
        EXPECT_EQ(Decode(start, size, c->marker).result, LzmaResult::DamagedData);
        std::memset(start.data() + 9, 0xFF, 5);
        start[9] = 0;
        EXPECT_EQ(Decode(start, size, c->marker).result, LzmaResult::DamagedData);
        // A member size short of the stream's: output stops at the size and, where a marker
        // should follow, the member is damaged. One beyond it: damaged either way.
        const Decoded shortSize = Decode(c->packed, size - 1, c->marker);
        EXPECT_LE(shortSize.output.size(), size - 1);
        if (c->marker) EXPECT_EQ(shortSize.result, LzmaResult::DamagedData);
        EXPECT_EQ(Decode(c->packed, size + 1, c->marker).result, LzmaResult::DamagedData);
        // A stream with a marker read as one without stops at the size; one without a marker
        // read as one with it runs past its end.
        const Decoded swapped = Decode(c->packed, size, !c->marker);
        if (c->marker) {
            EXPECT_EQ(swapped.result, LzmaResult::Done);
            EXPECT_TRUE(swapped.output == c->plain);
        } else {
            EXPECT_EQ(swapped.result, LzmaResult::DamagedData);
        }
    }
}

TEST(Lzma, EmptyMembers) {
    const std::vector<Case> cases = ToolCases();
    const Case* empty = Find(cases, "py_empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Decode(empty->packed, 0, true).result, LzmaResult::Done);
    // Without a marker, an empty member needs no more than its header.
    EXPECT_EQ(Decode(Header(3, 0, 2, 1 << 16), 0, false).result, LzmaResult::Done);
    // A marker where a byte should be, and a byte where the marker should be.
    EXPECT_EQ(Decode(empty->packed, 1, true).result, LzmaResult::DamagedData);
    const Case* one = Find(cases, "py_one");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(Decode(one->packed, 0, true).result, LzmaResult::DamagedData);
}

#ifndef _WIN32
// ---- liblzma as the writer (native only) ----

// Member data of a raw LZMA1 stream, with the end marker or, when the size is given to the
// decoder only, without it.
Bytes Liblzma(const Bytes& data, uint32_t lc, uint32_t lp, uint32_t pb, uint32_t dictionary,
              bool marker, const Bytes& presetDictionary = {}) {
    lzma_options_lzma options;
    EXPECT_FALSE(lzma_lzma_preset(&options, 6));
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    options.dict_size = dictionary;
    if (!presetDictionary.empty()) {
        options.preset_dict = presetDictionary.data();
        options.preset_dict_size = static_cast<uint32_t>(presetDictionary.size());
    }
    options.ext_flags = 0;
    lzma_filter filters[2] = {{marker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&s, filters), LZMA_OK);
    Bytes out = Header(lc, lp, pb, dictionary);
    const size_t start = out.size();
    out.resize(start + data.size() + data.size() / 2 + 1024);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data() + start;
    s.avail_out = out.size() - start;
    EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(out.size() - s.avail_out);
    lzma_end(&s);
    return out;
}

Bytes Mixed(size_t n) {
    Bytes out;
    uint32_t x = 12345;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        // Runs of text, of one byte and of noise.
        const uint32_t kind = (x >> 16) % 3;
        for (uint32_t i = 0; i < 50 + (x >> 24); ++i) {
            out.push_back(kind == 0   ? static_cast<uint8_t>("the quick brown fox "[i % 20])
                          : kind == 1 ? uint8_t{7}
                                      : static_cast<uint8_t>(x >> (i % 24)));
        }
    }
    out.resize(n);
    return out;
}

TEST(LzmaLiblzma, EveryPropertyWithAndWithoutMarker) {
    const Bytes data = Mixed(150000);
    struct P {
        uint32_t lc, lp, pb;
    };
    for (P p : {P{3, 0, 2}, P{0, 0, 0}, P{4, 0, 4}, P{0, 4, 0}, P{2, 2, 3}, P{1, 3, 1}}) {
        for (bool marker : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << p.lc << "/" << p.lp << "/" << p.pb << " marker " << marker);
            const Bytes packed = Liblzma(data, p.lc, p.lp, p.pb, 1 << 20, marker);
            for (size_t piece : {SIZE_MAX, size_t{3}}) {
                const Decoded d = Decode(packed, data.size(), marker, Feed{piece});
                EXPECT_EQ(d.result, LzmaResult::Done);
                EXPECT_TRUE(d.output == data);
                EXPECT_EQ(d.unread, 0);
            }
        }
    }
}

TEST(LzmaLiblzma, SmallMembersAndSmallDictionaries) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{273}, size_t{4097}}) {
        const Bytes data = Mixed(n);
        for (bool marker : {true, false}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, marker " << marker);
            const Bytes packed = Liblzma(data, 3, 0, 2, 4096, marker);
            const Decoded d = Decode(packed, n, marker);
            EXPECT_EQ(d.result, LzmaResult::Done);
            EXPECT_TRUE(d.output == data);
        }
    }
    // 600 KiB through a dictionary of 4 KiB, and one smaller than every writer uses.
    const Bytes data = Mixed(600000);
    for (uint32_t dictionary : {4096u, 1000u}) {
        const Bytes packed = Liblzma(data, 3, 0, 2, dictionary < 4096 ? 4096 : dictionary, false);
        Bytes relabelled = packed;
        for (int i = 0; i < 4; ++i) relabelled[5 + i] = static_cast<uint8_t>(dictionary >> (8 * i));
        const Decoded d = Decode(relabelled, data.size(), false);
        EXPECT_EQ(d.result, LzmaResult::Done) << dictionary;
        EXPECT_TRUE(d.output == data) << dictionary;
    }
}

// A stream made against a preset dictionary reaches back before the member's first byte.
TEST(LzmaLiblzma, DistancesBeforeTheFirstByteAreDamaged) {
    const Bytes preset = Mixed(5000);
    const Bytes data(preset.begin() + 1000, preset.begin() + 3000);
    for (bool marker : {true, false}) {
        const Bytes packed = Liblzma(data, 3, 0, 2, 1 << 16, marker, preset);
        const Decoded d = Decode(packed, data.size(), marker);
        EXPECT_EQ(d.result, LzmaResult::DamagedData) << marker;
        EXPECT_LT(d.output.size(), data.size());
    }
}
#endif

}  // namespace
