// translation_test.cpp -- translation files read against the module's texts: every wrong
// original is an error that names its line; the block a good file gives is the one the
// installer's message table reads.
#include "builder/translation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builder/bytes.h"
#include "builder/module_texts.h"
#include "run/message_table.h"

namespace {

// Joins the path to VELKOR_SOURCE_DIR. A failed read is only recorded by EXPECT_TRUE, so the
// caller still gets a string and goes on with whatever the read left in data.
std::string ReadSource(const std::string& relative) {
    Bytes data;
    std::string error;
    EXPECT_TRUE(ReadFileBytes(std::string(VELKOR_SOURCE_DIR) + "/" + relative, &data, &error))
        << error;
    return std::string(data.begin(), data.end());
}

struct BadLine {
    const char* line;
    // A fragment looked for anywhere in the finding's text: the wording around it may change, the
    // fragment itself must match to the letter.
    const char* message;
};

const BadLine kBadLines[] = {
    {"message 125 | Clsoe | Schließen", "message 125 is \"Close\", not \"Clsoe\""},
    {"message 999 | Close | Schließen", "the module has no message 999"},
    {"message 126 | Close | Schließen", "message 126 is \"Error\", not \"Close\""},
    {"message x1 | Close | Schließen", "message id \"x1\" is not a number"},
    {"message 101 | Extracting %s | Entpacke", "keep the placeholders %s in order"},
    {"dialog STARTDLOG | Install | Installieren", "the module has no dialog STARTDLOG"},
    {"dialog STARTDLG | Instal | Installieren",
     "STARTDLG has no text \"Instal\"; did you mean \"Install\"?"},
    {"dialog LICENSEDLG | Install | Installieren", "LICENSEDLG has no text \"Install\""},
    {"title STARTDLG | Velkor archive | Archiv",
     "the title of STARTDLG is \"Velkor self-extracting archive\""},
    {"size RENAMEDLGX | 120*100", "the module has no dialog RENAMEDLGX"},
    {"size STARTDLG | 120x100", "is not WIDTH*HEIGHT"},
    {"direction | Up", "direction is RTL or LTR"},
    {"dialog STARTDLG | Install", "dialog takes 3 fields separated by |, has 2"},
    {"dialogue STARTDLG | Install | x", "unknown line"},
};

TEST(Translation, EachWrongLineIsAnErrorThatNamesIt) {
    ModuleTexts texts = BuiltinModuleTexts();
    for (const BadLine& c : kBadLines) {
        SCOPED_TRACE(c.line);
        std::vector<TranslationRecord> records;
        std::vector<Finding> findings;
        std::string file =
            "# German\nmessage 125 | Close | Schließen\n\n" + std::string(c.line) + "\n";
        EXPECT_FALSE(ParseTranslation(file, &texts, &records, &findings));
        // ASSERT, because the checks below index findings[0]. A failure here leaves the whole
        // test, so the rows after it are not tried.
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].severity, Severity::Error);
        EXPECT_EQ(findings[0].line, 4);
        EXPECT_NE(findings[0].text.find(c.message), std::string::npos) << findings[0].text;
    }
}

TEST(Translation, TheGermanFileMatchesTheModule) {
    std::string german = ReadSource("translations/de.txt");
    std::vector<TranslationRecord> records;
    std::vector<Finding> findings;
    ModuleTexts builtin = BuiltinModuleTexts();
    EXPECT_TRUE(ParseTranslation(german, &builtin, &records, &findings));
    // The streamed part is evaluated only when the check fails, so findings[0] is read only if
    // there is one.
    EXPECT_TRUE(findings.empty()) << findings[0].line << ": " << findings[0].text;
    EXPECT_GT(records.size(), 50u);

    // The module's own resources hold the same texts as the lists built into the builder.
    Bytes module;
    std::string error;
    // Without the module file the comparison is skipped; the checks on the German file above have
    // run by then.
    if (!ReadFileBytes(VELKOR_WIN64_MODULE, &module, &error))
        GTEST_SKIP() << "no win64 module: " << error;
    ModuleTexts own;
    ASSERT_TRUE(ReadModuleTexts(module, &own, &error)) << error;
    EXPECT_EQ(own.messages, builtin.messages);
    // Compared before the loop, which walks only the built-in names: an extra dialog in the module
    // shows up here, and own.dialogs[...] below would add an entry for a missing one.
    ASSERT_EQ(own.dialogs.size(), builtin.dialogs.size());
    for (const auto& d : builtin.dialogs) {
        EXPECT_EQ(own.dialogs[d.first].title, d.second.title) << d.first;
        EXPECT_EQ(own.dialogs[d.first].controls, d.second.controls) << d.first;
    }
}

TEST(Translation, TheInstallersTableFindsEveryText) {
    std::string file =
        "message 125 | Close | Schließen\n"
        "message 127 | Errors encountered while performing the operation\\nLook at the "
        "information window for more details | Fehler\\nSiehe \"Info\"\n"
        "dialog STARTDLG | Install | Installieren\n"
        "size STARTDLG | 110*95\n"
        "direction | RTL\n"
        "message 126 | Error |\n";  // empty: left out
    ModuleTexts texts = BuiltinModuleTexts();
    std::vector<TranslationRecord> records;
    std::vector<Finding> findings;
    ASSERT_TRUE(ParseTranslation(file, &texts, &records, &findings));
    // Six lines give five records, as the empty translation of message 126 makes none; its lookup
    // further down still gives "Error".
    EXPECT_EQ(records.size(), 5u);
    Bytes block;
    ASSERT_TRUE(MakeMessageBlock(records, "cp1252", &block, &findings));
    ASSERT_EQ(block.back(), 0);

    // A stand-in module, the block, an archive's bytes: the table loads from the file.
    char path[] = "/tmp/velkor-block-XXXXXX";
    // mkstemp replaces the X's in path and creates the file; the descriptor is closed because the
    // file is written by name.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Bytes installer = block;
    // 1000 bytes in front and a few behind mean the loader has to find the block inside the file,
    // not at its start.
    installer.insert(installer.begin(), 1000, 'M');
    for (uint8_t b : Bytes{'P', 'K', 3, 4, 'x'}) installer.push_back(b);
    std::string error;
    ASSERT_TRUE(WriteFileBytes(path, installer, &error));
    LoadMessageTable(path);
    unlink(path);
    // The literal is split after \xDF because a hex escape would otherwise take in the following
    // "e".
    EXPECT_STREQ(MessageText(125),
                 "Schlie\xDF"
                 "en");
    EXPECT_STREQ(MessageText(127), "Fehler\nSiehe \"Info\"");
    EXPECT_STREQ(MessageText(126), "Error");
    char text[1024] = "Install";
    // Source and destination are the same buffer, which needs room for the longer result: 7
    // characters become 12.
    TranslateText(text, kKindDialog, "STARTDLG", text);
    EXPECT_STREQ(text, "Installieren");
    uint32_t x = 0, y = 0;
    EXPECT_TRUE(DialogScale("STARTDLG", &x, &y));
    EXPECT_EQ(x, 110u);
    EXPECT_EQ(y, 95u);
    EXPECT_TRUE(gMessageTable.rtl);
    // The table is global, so it is emptied for the tests that follow. Only EXPECT checks stand
    // between loading and here; an ASSERT would return early and leave it filled.
    ClearMessageTable();
}

TEST(Translation, BlocksTheInstallerCouldNotUse) {
    ModuleTexts texts = BuiltinModuleTexts();
    std::vector<TranslationRecord> records;
    std::vector<Finding> findings;
    // Parsing accepts both the Cyrillic text and the repeated message; they are refused only when
    // the block is made for a code page, and both in one call.
    ASSERT_TRUE(
        ParseTranslation("message 125 | Close | Закрыть\nmessage 126 | Error | Fehler\n"
                         "message 126 | Error | Fehler\n",
                         &texts, &records, &findings));
    Bytes block;
    EXPECT_FALSE(MakeMessageBlock(records, "cp1252", &block, &findings));
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].line, 1);
    EXPECT_NE(findings[0].text.find("cannot be written in cp1252"), std::string::npos);
    EXPECT_EQ(findings[1].line, 3);
    EXPECT_NE(findings[1].text.find("translated already on line 2"), std::string::npos);
    // The Russian text in its own code page.
    findings.clear();
    records.pop_back();
    EXPECT_TRUE(MakeMessageBlock(records, "cp1251", &block, &findings));
    // Seven letters, one cp1251 byte each, between the quotes that follow the equals sign.
    EXPECT_NE(std::string(block.begin(), block.end()).find("=\"\xC7\xE0\xEA\xF0\xFB\xF2\xFC\""),
              std::string::npos);

    std::string error;
    // One byte over the limit, and all zeros, so there is no marker that could be the cause.
    EXPECT_FALSE(CheckBlockModule(Bytes(kBlockSearchLimit + 1, 0), &error));
    std::string text = std::string(100, 'M') + "***messages***";
    Bytes withBlock(text.begin(), text.end());
    EXPECT_FALSE(CheckBlockModule(withBlock, &error));
    EXPECT_NE(error.find("a message block already"), std::string::npos);
}

}  // namespace
