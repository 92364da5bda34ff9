// lzma_pack.cpp -- a member's LZMA data from liblzma's raw LZMA1 encoder. The dictionary is no
// larger than the member needs (at least 4 KiB), which changes none of the packed bytes but
// spares the encoder's memory and the installer's window for small members.
#include "builder/lzma_pack.h"

#include <libdeflate.h>
#include <lzma.h>

#include <algorithm>

#include "builder/packer.h"

namespace {

constexpr uint32_t kSmallestDictionary = 4096;
constexpr size_t kReadPiece = 1u << 20;

bool OptionsFor(uint64_t size, int level, lzma_options_lzma* options) {
    uint32_t preset = level >= 10 ? (9 | LZMA_PRESET_EXTREME) : static_cast<uint32_t>(level);
    if (lzma_lzma_preset(options, preset)) return false;
    uint32_t dictionary = kSmallestDictionary;
    while (dictionary < size && dictionary < options->dict_size) dictionary <<= 1;
    if (dictionary < options->dict_size) options->dict_size = dictionary;
    return true;
}

}  // namespace

uint64_t LzmaEncoderMemory(uint64_t size, int level) {
    lzma_options_lzma options;
    if (!OptionsFor(size, level, &options)) return 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    return lzma_raw_encoder_memusage(filters);
}

bool LzmaPackFile(int fd, const std::string& name, uint64_t length, int level, Bytes* out,
                  uint32_t* crc, std::string* error) {
    lzma_options_lzma options;
    if (!OptionsFor(length, level, &options)) {
        *error = "liblzma has no preset for level " + std::to_string(level);
        return false;
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t properties[5];
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_properties_encode(filters, properties) != LZMA_OK ||
        lzma_raw_encoder(&s, filters) != LZMA_OK) {
        *error = name + ": liblzma could not start its encoder";
        return false;
    }
    // The member header: the encoder's version, then the size and bytes of the properties.
    out->assign({LZMA_VERSION_MAJOR, LZMA_VERSION_MINOR, 5, 0});
    out->insert(out->end(), properties, properties + 5);
    out->resize(out->size() + length / 2 + 4096);
    s.next_out = out->data() + 9;
    s.avail_out = out->size() - 9;

    Bytes piece(static_cast<size_t>(std::min<uint64_t>(length + 1, kReadPiece)));
    uint64_t offset = 0;
    uint32_t sum = 0;
    bool ok = true;
    lzma_ret r = LZMA_OK;
    while (ok && r != LZMA_STREAM_END) {
        if (s.avail_in == 0 && offset < length) {
            uint64_t got = 0;
            const uint64_t want = std::min<uint64_t>(piece.size(), length - offset);
            if (!ReadAt(fd, offset, piece.data(), want, &got)) {
                *error = SystemError(name);
                ok = false;
                break;
            }
            if (got != want) break;  // shorter than it was: reported below
            sum = static_cast<uint32_t>(libdeflate_crc32(sum, piece.data(), got));
            offset += got;
            s.next_in = piece.data();
            s.avail_in = got;
        }
        if (s.avail_out == 0) {
            const size_t used = out->size();
            out->resize(used * 2);
            s.next_out = out->data() + used;
            s.avail_out = out->size() - used;
        }
        r = lzma_code(&s, offset == length && s.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        if (r != LZMA_OK && r != LZMA_STREAM_END) {
            *error = name + ": liblzma could not pack it";
            ok = false;
        }
    }
    out->resize(out->size() - s.avail_out);
    lzma_end(&s);
    if (!ok) return false;
    // One byte more tells whether the file grew.
    uint8_t extra = 0;
    uint64_t beyond = 0;
    if (offset != length || !ReadAt(fd, length, &extra, 1, &beyond) || beyond != 0) {
        *error = name + ": the file changed while it was packed";
        return false;
    }
    *crc = sum;
    return true;
}
