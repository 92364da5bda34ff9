// message_fuzz.cpp -- libFuzzer target for the message block: the marker search over a module
// file, the unescaping of the block and the lookups of messages, dialog texts and dialog size
// factors. The first two bytes of the input give a count of filler bytes put in front of the
// rest, so that the marker lands across window ends, at the search limit and beyond it. The
// rest of the input, cut at its first NUL, is also looked up as a dialog text and a dialog name.
// Every lookup writes into a buffer of exactly the size the callers give, so that a longer write is
// a sanitizer report.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "run/message_table.h"

namespace {

ScratchTree& Tree() {
    static ScratchTree tree("messages");
    return tree;
}

constexpr int kMessageIds[] = {
#define MESSAGE(id, name, text) id,
#define MESSAGE_ID(id, name)
#include "run/messages.def"
#undef MESSAGE
#undef MESSAGE_ID
    0,
    99,
    999,
};

constexpr size_t kMessageSize = 512;
constexpr size_t kDialogSize = 1024;

void CheckTerminated(const std::vector<char>& buffer, const char* what) {
    if (std::memchr(buffer.data(), 0, buffer.size()) == nullptr) Finding(what, "unterminated");
}

void Translate(const std::string& text, char kind, const char* context) {
    const size_t size = kind == kKindMessage ? kMessageSize : kDialogSize;
    std::vector<char> destination(size);
    std::vector<char> source(text.begin(), text.end());
    source.push_back(0);
    // A text longer than the buffer is never handed over by the callers.
    if (source.size() > size) source.resize(size - 1), source.push_back(0);
    TranslateText(source.data(), kind, context, destination.data());
    CheckTerminated(destination, "TranslateText");
    // In place, as the dialog hook calls it.
    std::vector<char> inPlace(size);
    std::memcpy(inPlace.data(), source.data(), source.size());
    TranslateText(inPlace.data(), kind, context, inPlace.data());
    CheckTerminated(inPlace, "TranslateText in place");
    if (std::strcmp(inPlace.data(), destination.data()) != 0)
        Finding("TranslateText in place differs", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Up to 32767 filler bytes, or, with a second byte of 0xFF, 519168 plus a multiple of 32:
    // around the end of the 64 windows of 8176 bytes the search looks at (523264).
    size_t filler = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1] & 0x7F) << 8;
    if (data[1] == 0xFF) filler = 519168 + static_cast<size_t>(data[0]) * 32;
    std::vector<uint8_t> module(filler, 0x20);
    module.insert(module.end(), data + 2, data + size);

    ScratchTree& tree = Tree();
    const std::string path = tree.Spare("setup.exe");
    WriteFileOrAbort(path, module.data(), module.size());
    LoadMessageTable(path.c_str());

    for (int id : kMessageIds) {
        const char* text = MessageText(id);
        if (std::strlen(text) >= kMessageSize) Finding("MessageText too long", std::to_string(id));
    }
    const std::string rest(reinterpret_cast<const char*>(data + 2),
                           strnlen(reinterpret_cast<const char*>(data + 2), size - 2));
    Translate(rest, kKindMessage, nullptr);
    Translate(rest, kKindDialog, "STARTDLG");
    Translate("Cancel", kKindDialog, rest.substr(0, 64).c_str());
    uint32_t horizontal = 0;
    uint32_t vertical = 0;
    DialogScale("STARTDLG", &horizontal, &vertical);
    DialogScale(rest.substr(0, 64).c_str(), &horizontal, &vertical);

    ClearMessageTable();
    tree.CheckUntouched();
    return 0;
}
