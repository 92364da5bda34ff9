// records.cpp -- the record signatures and the damaged-archive report.
#include "archive/records.h"

#include "archive/engine_state.h"
#include "run/error_state.h"
#include "run/message_table.h"

namespace {

// The two-byte tails of the local, central and end signatures. The letters in front of them
// are stored one byte at a time, so the program's own file never holds a whole signature
// that the backward search could mistake for the archive's.
const uint8_t kSignatureTails[3][2] = {{3, 4}, {1, 2}, {5, 6}};

void PutSignature(uint8_t* target, uint8_t third, uint8_t fourth) {
    volatile uint8_t* s = target;
    s[0] = 'P';
    s[1] = 'K';
    s[2] = third;
    s[3] = fourth;
}

}  // namespace

void BuildSignatures(ArchiveFacts& archive) {
    uint8_t* targets[3] = {archive.localSignature, archive.centralSignature, archive.endSignature};
    for (int i = 0; i < 3; ++i)
        PutSignature(targets[i], kSignatureTails[i][0], kSignatureTails[i][1]);
}

bool IsSignature(const uint8_t* bytes, const uint8_t* signature) {
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] != signature[i]) return false;
    }
    return true;
}

bool IsRecordSignature(const uint8_t* bytes, uint8_t third, uint8_t fourth) {
    uint8_t signature[4];
    PutSignature(signature, third, fourth);
    return IsSignature(bytes, signature);
}

void ReportCorrupt() { ReportError(MessageText(kMsgArchiveCorrupt)); }
