// module_texts.cpp -- the module's texts from its string table (blocks of 16 counted strings)
// and its extended dialog templates, or from the lists built into the builder.
#include "builder/module_texts.h"

#include "builder/pe_image.h"
#include "run/message_table.h"

namespace {

// The dialogs of res/*.rc, listed at build time: DIALOG_TEXT(dialog, isTitle, text).
struct BuiltinDialogText {
    const char* dialog;
    bool isTitle;
    const char* text;
};
const BuiltinDialogText kBuiltinDialogTexts[] = {
#define DIALOG_TEXT(dialog, isTitle, text) {dialog, isTitle, text},
#include "dialog_texts.inc"
#undef DIALOG_TEXT
};
// The ids messages.def gives, as the message table knows them.
const int kBuiltinMessageIds[] = {
#define MESSAGE(id, name, text) id,
#define MESSAGE_ID(id, name)
#include "run/messages.def"
#undef MESSAGE
#undef MESSAGE_ID
};

struct Cursor {
    const Bytes& data;
    size_t at;
    bool ok = true;
    uint16_t Word() {
        if (at + 2 > data.size()) {
            ok = false;
            return 0;
        }
        uint16_t v = Get16(&data[at]);
        at += 2;
        return v;
    }
    void Skip(size_t n) {
        at += n;
        if (at > data.size()) ok = false;
    }
    void Align4(size_t origin) { at = origin + (at - origin + 3) / 4 * 4; }
    // A name or ordinal field: empty, 0xFFFF and a number, or a zero-terminated text.
    std::u16string NameOrOrdinal() {
        uint16_t first = Word();
        if (first == 0) return u"";
        if (first == 0xFFFF) {
            Word();
            return u"";
        }
        std::u16string text(1, static_cast<char16_t>(first));
        while (ok) {
            uint16_t c = Word();
            if (c == 0) break;
            text += static_cast<char16_t>(c);
        }
        return text;
    }
};

// An extended dialog template: its title and the texts of its controls.
bool ReadDialog(const Bytes& data, DialogTexts* dialog) {
    if (data.size() < 26 || Get16(&data[0]) != 1 || Get16(&data[2]) != 0xFFFF) return false;
    Cursor c{data, 0};
    uint32_t style = Get32(&data[12]);
    uint16_t items = Get16(&data[16]);
    c.Skip(26);
    c.NameOrOrdinal();  // menu
    c.NameOrOrdinal();  // class
    dialog->title = Utf8FromUtf16(c.NameOrOrdinal());
    constexpr uint32_t kSetFont = 0x40;
    if ((style & kSetFont) != 0) {
        c.Skip(6);
        c.NameOrOrdinal();  // typeface
    }
    for (uint16_t i = 0; i < items && c.ok; ++i) {
        c.Align4(0);
        c.Skip(24);         // help id, styles, position and size, id
        c.NameOrOrdinal();  // class
        std::string text = Utf8FromUtf16(c.NameOrOrdinal());
        uint16_t extra = c.Word();
        c.Skip(extra);
        if (!text.empty()) dialog->controls.push_back(text);
    }
    return c.ok;
}

}  // namespace

bool ReadModuleTexts(const Bytes& module, ModuleTexts* texts, std::string* error) {
    PeImage image;
    if (!image.Parse(module, error)) return false;
    std::vector<Resource> resources;
    if (!ReadResources(module, image, &resources, error)) return false;
    texts->messages.clear();
    texts->dialogs.clear();
    for (const Resource& r : resources) {
        if (r.type.IsName()) continue;
        if (r.type.id == kTypeString && !r.name.IsName() && r.name.id > 0) {
            Cursor c{r.data, 0};
            for (int i = 0; i < 16 && c.ok; ++i) {
                uint16_t length = c.Word();
                std::u16string text;
                for (uint16_t k = 0; k < length && c.ok; ++k)
                    text += static_cast<char16_t>(c.Word());
                if (length > 0 && c.ok)
                    texts->messages[(r.name.id - 1) * 16 + i] = Utf8FromUtf16(text);
            }
        } else if (r.type.id == kTypeDialog && r.name.IsName()) {
            DialogTexts dialog;
            if (ReadDialog(r.data, &dialog)) texts->dialogs[Utf8FromUtf16(r.name.name)] = dialog;
        }
    }
    if (texts->messages.empty()) {
        *error = "the module has no string table";
        return false;
    }
    return true;
}

ModuleTexts BuiltinModuleTexts() {
    ModuleTexts texts;
    for (int id : kBuiltinMessageIds) texts.messages[id] = BuiltinMessage(id);
    for (const BuiltinDialogText& t : kBuiltinDialogTexts) {
        DialogTexts& d = texts.dialogs[t.dialog];
        if (t.isTitle)
            d.title = t.text;
        else
            d.controls.push_back(t.text);
    }
    return texts;
}
