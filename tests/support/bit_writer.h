// bit_writer.h -- an LSB-first bit writer for hand-built Deflate streams, one field per call.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
  public:
    // n bits of value, lowest bit first (how Deflate stores header fields and extra bits).
    BitWriter& Put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) PutBit((value >> i) & 1);
        return *this;
    }
    // A Huffman code of n bits, its highest bit first (how Deflate stores codes).
    BitWriter& Code(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i) PutBit((code >> i) & 1);
        return *this;
    }
    // Zero bits up to the next byte boundary.
    BitWriter& Align() {
        while (count_ != 0) PutBit(0);
        return *this;
    }
    BitWriter& Bytes(const std::vector<uint8_t>& bytes) {
        Align();
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The stream so far, the last partial byte padded with zero bits.
    std::vector<uint8_t> Finish() const {
        std::vector<uint8_t> done = out_;
        if (count_ != 0) done.push_back(partial_);
        return done;
    }

  private:
    void PutBit(uint32_t bit) {
        partial_ = static_cast<uint8_t>(partial_ | bit << count_);
        if (++count_ == 8) {
            out_.push_back(partial_);
            partial_ = 0;
            count_ = 0;
        }
    }

    std::vector<uint8_t> out_;
    uint8_t partial_ = 0;
    int count_ = 0;
};
