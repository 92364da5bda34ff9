// signing_test.cpp -- what velkor-build says when osslsigncode fails: its own lines in one line,
// without the library's error stack, its prompts or its bare "Failed".
#include "builder/signing.h"

#include <gtest/gtest.h>

namespace {

TEST(SignerComplaint, KeepsOnlyTheSignersOwnLines) {
    const std::pair<const char*, const char*> cases[] = {
        {"Enter PEM pass phrase:\nFailed to decode private key file: k.key (Wrong password?)\n"
         "Failed to read key or certificates\n"
         "40E07FAA7B7F0000:error:0688010A:asn1 encoding routines:asn1_item_embed_d2i:nested "
         "asn1 error:../crypto/asn1/tasn_dec.c:375:Type=RSAPrivateKey\nFailed\n",
         "Failed to decode private key file: k.key (Wrong password?); Failed to read key or "
         "certificates"},
        {"Failed to read key or certificates\r\n", "Failed to read key or certificates"},
        {"0A1B:error:1:x:y:z\nFailed\n", "no reason given"},
        {"", "no reason given"},
        {"Error: a note: with colons\n", "Error: a note: with colons"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(SignerComplaint(c.first), c.second);
    }
}

}  // namespace
