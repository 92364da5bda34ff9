// piece_feed.h -- the decoder targets' input: the data handed to a decoder's stream whole or
// in pieces of a given size, each piece a block of exactly its size, so that the sanitizer
// sees any read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "extract/inflate.h"

struct PieceFeed {
    PieceFeed(const uint8_t* d, size_t n, size_t piece) : data(d), size(n), pieceSize(piece) {}
    ~PieceFeed() { std::free(piece); }
    PieceFeed(const PieceFeed&) = delete;
    PieceFeed& operator=(const PieceFeed&) = delete;
    const uint8_t* data;
    size_t size;
    size_t pieceSize;  // 0: everything in one piece
    size_t given = 0;  // bytes handed to the decoder so far
    uint8_t* piece = nullptr;

    // The stream's refill: the next piece, false after the last.
    bool Next(InflateStream& stream) {
        std::free(piece);
        piece = nullptr;
        size_t n = size - given;
        if (pieceSize != 0 && n > pieceSize) n = pieceSize;
        if (n == 0) return false;
        piece = static_cast<uint8_t*>(std::malloc(n));
        std::memcpy(piece, data + given, n);
        given += n;
        stream.next = piece;
        stream.available = n;
        return true;
    }
};
