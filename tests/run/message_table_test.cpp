// message_table_test.cpp -- the message block: found in a module file, records looked up by key,
// size factors, layout direction, and the German block made by the authors' tool.
#include "run/message_table.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_files.h"

namespace {

// Keys are written out here as computed by an independent CRC-32 over kind, context and text.
constexpr const char* kKeyError = "664abaa4";      // sError
constexpr const char* kKeyClose = "28968711";      // sClose
constexpr const char* kKeyEmpty = "1b0ecf0b";      // s
constexpr const char* kKeyDirection = "50a17ae8";  // $LTRLTR
constexpr const char* kKeyStartSize = "3478d231";  // $STARTDLG
constexpr const char* kKeyInstall = "077e53df";    // $STARTDLGInstall

// The block search's reach: the marker must begin at or before this offset.
constexpr size_t kLastMarkerOffset = 64 * 8176;

std::string Marker() { return std::string(3, '*') + "messages" + std::string(2, '*'); }

std::string Signature() { return std::string("Zeq!\x1A\x07", 6); }

std::string Record(const std::string& key, const std::string& value) {
    return key + "=\"" + value + "\"\r\n";
}

// A block as the tool writes it: the marker line, the records, a zero byte.
std::string Block(const std::string& records) {
    return Marker() + "*\r\n" + records + std::string(1, '\0');
}

std::string Filler(size_t size) { return std::string(size, 'x'); }

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class MessageBlock : public ::testing::Test {
  protected:
    void TearDown() override { ClearMessageTable(); }

    // Writes a module file with these bytes and loads its table.
    void Load(const std::string& bytes) {
        std::string path = dir_.Join("setup.exe");
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        LoadMessageTable(path.c_str());
    }

    // The archive that follows the block in an installer, made by Info-ZIP zip.
    std::string Archive() {
        Bytes zip;
        EXPECT_TRUE(ReadWholeFile(FixturePath("tools/zip-9.zip"), &zip));
        return AsText(zip);
    }

    TempDir dir_;
};

TEST_F(MessageBlock, FoundWhereverTheSearchReaches) {
    struct Case {
        const char* label;
        std::string before;
        bool found;
    };
    const Case cases[] = {
        {"at the start of the file", "", true},
        {"after a prefix", Filler(70000), true},
        // The first window ends at 8192; the next starts 16 bytes earlier.
        {"across the first two windows", Filler(8192 - 6), true},
        {"across two later windows", Filler(5 * 8176 + 8190), true},
        {"at the last offset searched", Filler(kLastMarkerOffset), true},
        {"one byte beyond", Filler(kLastMarkerOffset + 1), false},
        {"after an archive signature", Filler(100) + Signature() + Filler(100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Load(c.before + Block(Record(kKeyError, "Fehler")) + Archive());
        EXPECT_STREQ(MessageText(126), c.found ? "Fehler" : "Error");
        EXPECT_EQ(gMessageTable.text != nullptr, c.found);
    }
}

TEST_F(MessageBlock, NoTableWithoutAUsableFile) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"no marker", Filler(20000) + Archive()},
        // The whole file is one window of fewer than 16 bytes.
        {"shorter than 16 bytes", Marker() + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Load(c.bytes);
        EXPECT_EQ(gMessageTable.text, nullptr);
        EXPECT_EQ(gMessageTable.length, 0);
        EXPECT_STREQ(MessageText(126), "Error");
    }
    LoadMessageTable(dir_.Join("absent.exe").c_str());
    EXPECT_EQ(gMessageTable.text, nullptr);
}

#ifdef _WIN32
// The module's own image holds neither the marker nor the signature, so a block appended to the
// real module is found.
TEST_F(MessageBlock, FoundAfterTheRealModule) {
    Bytes module;
    ASSERT_TRUE(ReadWholeFile(HostPath(VELKOR_PROGRAM), &module));
    ASSERT_LT(module.size(), kLastMarkerOffset);
    Load(AsText(module) + Block(Record(kKeyError, "Fehler")) + Archive());
    EXPECT_STREQ(MessageText(126), "Fehler");
}
#endif

TEST_F(MessageBlock, RecordsAndTheirValues) {
    struct Case {
        const char* label;
        std::string records;
        std::string expected;  // MessageText(126), built-in "Error"
    };
    const std::string kLong(300, 'a');
    const std::string kVeryLong(600, 'b');
    const Case cases[] = {
        {"a record", Record(kKeyError, "Fehler"), "Fehler"},
        {"an upper-case key does not match", Record("664ABAA4", "Fehler"), "Error"},
        {"the key needs = and a quote", std::string(kKeyError) + "=Fehler\r\n", "Error"},
        {"a key inside a line does not count", " " + Record(kKeyError, "Fehler"), "Error"},
        {"other records and noise first",
         "; comment\r\n\r\n\n" + Record(kKeyClose, "Schliessen") + Record(kKeyError, "Fehler"),
         "Fehler"},
        {"the first record wins", Record(kKeyError, "Erster") + Record(kKeyError, "Zweiter"),
         "Erster"},
        {"escapes", Record(kKeyError, R"(a\"b\\c\nd\te\rf)"), "a\"b\\c\nd\te\rf"},
        {"a backslash before anything else stays", Record(kKeyError, R"(C:\x\y)"), "C:\\x\\y"},
        {"the value ends at the line's last quote",
         std::string(kKeyError) + "=\"Der \"Fehler\" hier\" danach\r\n", "Der \"Fehler\" hier"},
        {"a raw line break ends the record", std::string(kKeyError) + "=\"eins\r\nzwei\"\r\n",
         "eins"},
        {"a bare line feed ends it too", std::string(kKeyError) + "=\"eins\nzwei\"\r\n", "eins"},
        {"an empty translation", Record(kKeyError, ""), ""},
        {"a message is cut to 511 characters", Record(kKeyError, kVeryLong),
         kVeryLong.substr(0, 511)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Load(Block(c.records));
        EXPECT_EQ(std::string(MessageText(126)), c.expected);
    }

    // On the last line of the block, with no separator after it, the value is at most 255
    // characters, cut at its last quote when it has one.
    Load(Marker() + "\r\n" + std::string(kKeyError) + "=\"" + kLong);
    EXPECT_EQ(std::string(MessageText(126)), kLong.substr(0, 255));
    Load(Marker() + "\r\n" + std::string(kKeyError) + "=\"Fehler\" und");
    EXPECT_STREQ(MessageText(126), "Fehler");
}

TEST_F(MessageBlock, DialogTextsAndTheEmptyMessage) {
    const std::string kLong(1500, 'c');
    Load(Block(Record(kKeyInstall, "Installieren") + Record(kKeyEmpty, "leer") +
               Record(kKeyStartSize, kLong)));
    char text[1024] = "Install";
    TranslateText(text, kKindDialog, "STARTDLG", text);
    EXPECT_STREQ(text, "Installieren");
    // The same text in another dialog, or as a message, has another key.
    TranslateText("Install", kKindDialog, "LICENSEDLG", text);
    EXPECT_STREQ(text, "Install");
    TranslateText("Install", kKindMessage, nullptr, text);
    EXPECT_STREQ(text, "Install");
    // A dialog text is cut to 1023 characters.
    TranslateText("", kKindDialog, "STARTDLG", text);
    EXPECT_EQ(std::string(text), kLong.substr(0, 1023));
    // An id without a text is looked up as the empty text.
    EXPECT_STREQ(MessageText(516), "leer");
    ClearMessageTable();
    EXPECT_STREQ(MessageText(516), "");
    EXPECT_STREQ(MessageText(125), "Close");
}

TEST_F(MessageBlock, SizeFactors) {
    struct Case {
        const char* value;  // null: no size record
        uint32_t horizontal;
        uint32_t vertical;
        bool scaled;
    };
    const Case cases[] = {
        {nullptr, 100, 100, false},   {"120*110", 120, 110, true}, {"*", 0, 0, true},
        {"100*100", 100, 100, false}, {"x*50", 0, 50, true},       {"120", 100, 100, false},
        {"", 100, 100, false},        {"90*9z", 90, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        Load(Block(c.value ? Record(kKeyStartSize, c.value) : Record(kKeyError, "Fehler")));
        uint32_t fx = 1;
        uint32_t fy = 1;
        EXPECT_EQ(DialogScale("STARTDLG", &fx, &fy), c.scaled);
        EXPECT_EQ(fx, c.horizontal);
        EXPECT_EQ(fy, c.vertical);
        // The record belongs to the start dialog alone.
        EXPECT_FALSE(DialogScale("LICENSEDLG", &fx, &fy));
    }
}

TEST_F(MessageBlock, LayoutDirection) {
    struct Case {
        std::string records;
        bool rtl;
    };
    const Case cases[] = {
        {Record(kKeyDirection, "RTL"), true},   {Record(kKeyDirection, "rtl"), false},
        {Record(kKeyDirection, "RTL "), false}, {Record(kKeyDirection, "LTR"), false},
        {Record(kKeyError, "RTL"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        Load(Block(c.records));
        EXPECT_EQ(gMessageTable.rtl, c.rtl);
    }
    ClearMessageTable();
    EXPECT_FALSE(gMessageTable.rtl);
}

// The worked example: the block the tool makes of translations/de.txt, after a module prefix
// and before an archive, translates every message and the start dialog.
TEST_F(MessageBlock, GermanBlockFromTheTool) {
    Bytes german;
    ASSERT_TRUE(ReadWholeFile(FixturePath("messages/de.block"), &german));
    EXPECT_STREQ(MessageText(125), "Close");
    Load(Filler(30000) + AsText(german) + Archive());
    // cp1252: 0xDF is the sharp s.
    EXPECT_STREQ(MessageText(125),
                 "Schlie\xDF"
                 "en");
    EXPECT_STREQ(MessageText(101), "Entpacke %s");
    EXPECT_STREQ(MessageText(127),
                 "Bei der Ausf\xFChrung sind Fehler aufgetreten\n"
                 "Einzelheiten stehen im Informationsfenster");
    EXPECT_STREQ(MessageText(516), "");

    const int kIds[] = {
#define MESSAGE(id, name, text) id,
#define MESSAGE_ID(id, name)
#include "run/messages.def"
#undef MESSAGE
#undef MESSAGE_ID
    };
    for (int id : kIds) {
        SCOPED_TRACE(id);
        EXPECT_STRNE(MessageText(id), BuiltinMessage(id));
    }

    struct DialogText {
        const char* dialog;
        const char* text;
        const char* german;
    };
    const DialogText texts[] = {
        {"STARTDLG", "Velkor self-extracting archive", "Velkor selbstentpackendes Archiv"},
        {"STARTDLG", "Install", "Installieren"},
        {"STARTDLG", "Bro&wse...", "&Durchsuchen..."},
        {"LICENSEDLG", "Accept", "Annehmen"},
        {"GETPASSWORD1", "&Enter password for the encrypted file:",
         "&Kennwort f\xFCr die verschl\xFCsselte Datei:"},
    };
    for (const DialogText& t : texts) {
        SCOPED_TRACE(t.text);
        char text[1024];
        TranslateText(t.text, kKindDialog, t.dialog, text);
        EXPECT_STREQ(text, t.german);
    }
    uint32_t fx = 0;
    uint32_t fy = 0;
    EXPECT_TRUE(DialogScale("STARTDLG", &fx, &fy));
    EXPECT_EQ(fx, 110u);
    EXPECT_EQ(fy, 100u);
    EXPECT_FALSE(gMessageTable.rtl);
}

}  // namespace
