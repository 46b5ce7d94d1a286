// The scramble of stored passwords: round trips, the fixed chain, and malformed stored text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/settings/wyn_crypt.h"
#include "core/settings/wyn_security_storage.h"
#include "support/test_support.h"

namespace {

// Pins down the stored form of secrets: crypt scrambles the bytes and writes them as hex, and
// decrypt undoes both steps. Most tests go through the interface reference; string_hex_packer is
// used directly where the scrambled bytes in between matter. Several output strings start as "left
// over", which exposes a call that returns without setting them. The shared log is cleared in
// SetUp because tests also check how many lines a call writes.
std::string all_byte_values()
{
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Samples with zero bytes give their length explicitly, since a plain literal would end at the
// first one. The samples of 256 and 300 bytes go beyond index 127, where the i & 127 in the chain
// starts again at 0.
std::vector<std::string> sample_secrets()
{
    return {
        "",
        "a",
        std::string("\0", 1),
        "\xff",
        std::string("\0\xff\0\xff", 4),
        "hunter2",
        "p\xc3\xa4ss w\xc3\xb6rd",
        all_byte_values(),
        std::string(300, '\xff'),
        std::string(129, '\0'),
    };
}

// Empty text passes, because all_of is true for an empty range; the empty secret needs that.
bool is_lower_hex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

std::string to_upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class security_storage : public ::testing::Test {
protected:
    void SetUp() override { jup_test::test_log().clear(); }

    std::string crypt(const std::string& plain)
    {
        std::string out = "left over";
        // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in
        // a function that returns a string.
        EXPECT_TRUE(storage.crypt("", plain, out));
        return out;
    }

    wyn::wyn_security_storage concrete;
    wyn::wyn_security_storage_face& storage = concrete;
};

TEST_F(security_storage, round_trip_gives_the_bytes_back_in_lower_case_hex_of_twice_the_length)
{
    for (const auto& secret : sample_secrets()) {
        SCOPED_TRACE("secret of " + std::to_string(secret.size()) + " bytes");
        const std::string stored = crypt(secret);
        // Two digits for each byte: the 7 bytes of "hunter2" are stored as 14 characters.
        EXPECT_EQ(stored.size(), secret.size() * 2);
        EXPECT_TRUE(is_lower_hex(stored));

        std::string back = "left over";
        EXPECT_TRUE(storage.decrypt("", stored, back));
        EXPECT_EQ(back, secret);
    }
    EXPECT_TRUE(jup_test::test_log().lines().empty());
}

TEST_F(security_storage, key_argument_is_ignored)
{
    std::string with_key;
    ASSERT_TRUE(storage.crypt("some key", "secret", with_key));
    EXPECT_EQ(with_key, crypt("secret"));

    std::string back;
    ASSERT_TRUE(storage.decrypt("another key", with_key, back));
    EXPECT_EQ(back, "secret");
}

// Values stored by earlier builds stay readable only while every step of the chain is the same:
// the chain value that scrambled byte i is recovered as stored XOR plain, and the next one must
// be the scrambled byte plus (i AND 127), modulo 256. The first chain value is one fixed byte.
TEST_F(security_storage, scramble_follows_the_fixed_chain)
{
    std::vector<unsigned> first_chain_values;
    for (const auto& secret : sample_secrets()) {
        // An empty secret has no byte 0 from which a first chain value could be taken.
        if (secret.empty())
            continue;
        SCOPED_TRACE("secret of " + std::to_string(secret.size()) + " bytes");
        std::string scrambled;
        ASSERT_TRUE(wyn::crypt::string_hex_packer::unpack_string(crypt(secret), scrambled));
        ASSERT_EQ(scrambled.size(), secret.size());

        // XOR undoes itself: scrambled is plain XOR chain, so scrambled XOR plain gives the chain
        // value. The operands are promoted to int and may be negative; the cast brings the result
        // back to 0..255.
        auto chain_at = [&](std::size_t i) {
            return static_cast<unsigned char>(scrambled[i] ^ secret[i]);
        };
        first_chain_values.push_back(chain_at(0));
        for (std::size_t i = 0; i + 1 < secret.size(); ++i) {
            // For example, scrambled byte 250 at i = 10 gives 260, so the next chain value is 4.
            // At i = 130 only 2 is added, because 130 & 127 is 2.
            const unsigned expected =
                (static_cast<unsigned char>(scrambled[i]) + (i & 127)) % 256;
            ASSERT_EQ(chain_at(i + 1), expected) << "at byte " << i + 1;
        }
    }
    ASSERT_FALSE(first_chain_values.empty());
    // The values are compared with each other, which shows that the start of the chain depends on
    // neither content nor length of the secret.
    for (unsigned value : first_chain_values)
        EXPECT_EQ(value, first_chain_values.front());
}

TEST_F(security_storage, hex_coder_writes_two_padded_lower_case_digits_per_byte)
{
    using wyn::crypt::string_hex_packer;
    // Length 4 is given because the first byte is zero. Byte 0x0f has to become "0f"; without
    // padding, pairs could not be told apart when reading.
    EXPECT_EQ(string_hex_packer::pack_string(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
    std::string bytes;
    ASSERT_TRUE(string_hex_packer::unpack_string("000fa0ff", bytes));
    EXPECT_EQ(bytes, std::string("\x00\x0f\xa0\xff", 4));
}

TEST_F(security_storage, upper_case_hex_reads_as_the_same_value)
{
    const std::string secret = "\xff\xfe Secret";
    std::string back;
    ASSERT_TRUE(storage.decrypt("", to_upper(crypt(secret)), back));
    EXPECT_EQ(back, secret);
}

TEST_F(security_storage, malformed_stored_text_answers_false_with_an_empty_value_and_one_log_line)
{
    const std::string valid = crypt("secret");
    std::string with_bad_digit = valid;
    // Index 3 is the second digit of the second byte, so a good pair comes before the bad one.
    with_bad_digit[3] = 'g';
    // The length rule and the digit rule are both covered: valid + "0" has 13 characters, while
    // "+f" and "0x12" have even length and forms that common number parsers accept.
    const struct {
        const char* what;
        std::string stored;
    } cases[] = {
        {"one character", "a"},
        {"odd length of hex digits", "abc"},
        {"stored value with a character appended", valid + "0"},
        {"not hex digits", "zz"},
        {"second digit not hex", "0g"},
        {"absent value's default", "ftp"},
        {"blanks", "  "},
        {"sign", "+f"},
        {"hex prefix", "0x12"},
        {"bad digit inside a stored value", with_bad_digit},
        {"nul byte", std::string("0\0", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        jup_test::test_log().clear();
        std::string out = "left over";
        EXPECT_FALSE(storage.decrypt("", c.stored, out));
        // A failed call also has to clear the old value, so a caller never goes on with "left
        // over" or a half decoded secret.
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(jup_test::test_log().lines().size(), 1u);
    }
}

TEST_F(security_storage, log_line_of_malformed_text_shows_neither_text_nor_secret)
{
    const std::string secret = "Correct-Horse-Battery";
    // The 21 bytes give 42 digits, and "zz" makes 44. The length is even and the bad pair comes
    // last, so the whole valid part precedes the failure and could have found its way into the
    // message.
    const std::string stored = crypt(secret) + "zz";
    std::string out;
    ASSERT_FALSE(storage.decrypt("", stored, out));

    const auto lines = jup_test::test_log().lines();
    // Guards lines[0] below against an empty log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find(stored), std::string::npos);
    EXPECT_EQ(lines[0].find(crypt(secret)), std::string::npos);
    EXPECT_EQ(lines[0].find(secret), std::string::npos);
}

TEST_F(security_storage, empty_stored_text_is_the_empty_secret)
{
    std::string out = "left over";
    // Empty text is a valid stored value, not a malformed one: the answer is true and nothing is
    // logged.
    EXPECT_TRUE(storage.decrypt("", "", out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(jup_test::test_log().lines().empty());
}

}  // namespace
