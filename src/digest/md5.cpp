/*
 * Computes MD5 over input that arrives in pieces. Update counts the bits and passes full 64-byte
 * blocks to Transform, holding a rest of up to 63 bytes in m_buffer; Final pads through Update
 * itself and turns the state into text.
 */
#include "digest/md5.h"

#include <cstring>

#include "digest/md5_rounds.h"

namespace {

const unsigned char kPadding[64] = {0x80};

}  // namespace

CMD5::CMD5()
    : m_buffer{},
      m_count{0, 0},
      m_state{md5_rounds::kInitialState[0], md5_rounds::kInitialState[1],
              md5_rounds::kInitialState[2], md5_rounds::kInitialState[3]} {}

void CMD5::Update(const unsigned char* input, unsigned int length) {
    unsigned int index = (m_count[0] >> 3) & 0x3F;
    // The shift loses the top three bits of `length`, which `length >> 29` adds to the high word
    // below: 512 MiB gives 0 here and 1 there. A sum smaller than `bits` has wrapped and carries
    // one.
    const std::uint32_t bits = static_cast<std::uint32_t>(length) << 3;
    m_count[0] += bits;
    if (m_count[0] < bits) {
        ++m_count[1];
    }
    m_count[1] += length >> 29;

    const unsigned int partLength = 64 - index;
    unsigned int i = 0;
    if (length >= partLength) {
        std::memcpy(&m_buffer[index], input, partLength);
        Transform(m_buffer);
        for (i = partLength; i + 63 < length; i += 64) {
            Transform(&input[i]);
        }
        index = 0;
    }
    if (length > i) {
        std::memcpy(&m_buffer[index], &input[i], length - i);
    }
}

std::wstring MD5Text(const std::uint32_t state[4]) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring text(32, L'0');
    for (int i = 0; i < 16; ++i) {
        const unsigned int byte = (state[i / 4] >> (8 * (i % 4))) & 0xFF;
        text[2 * i] = kHex[byte >> 4];
        text[2 * i + 1] = kHex[byte & 0x0F];
    }
    return text;
}

std::wstring CMD5::Final() {
    // Saved before the padding, because Update would count the padding bytes too.
    unsigned char bits[8];
    for (int i = 0; i < 8; ++i) {
        bits[i] = static_cast<unsigned char>(m_count[i / 4] >> (8 * (i % 4)));
    }
    const unsigned int index = (m_count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, so the 8 length bytes complete a block: index 3 takes 53, index
    // 56 has no room left and takes 64.
    const unsigned int padLength = index < 56 ? 56 - index : 120 - index;
    Update(kPadding, padLength);
    Update(bits, 8);

    return MD5Text(m_state);
}

void CMD5::Transform(const unsigned char block[64]) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = md5_rounds::LoadLe32(block + 4 * i);
    }
    md5_rounds::Compress<md5_rounds::CScalarOps>(m_state, x);
}

void UpdateMD5(CMD5& md5, std::string_view bytes) {
    // Keeps each chunk's size within unsigned int; substr shortens the last one.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    for (std::size_t done = 0; done < bytes.size(); done += kChunk) {
        const std::string_view chunk = bytes.substr(done, kChunk);
        md5.Update(reinterpret_cast<const unsigned char*>(chunk.data()),
                   static_cast<unsigned int>(chunk.size()));
    }
}

std::wstring GetBytesMD5(std::string_view bytes) {
    CMD5 md5;
    UpdateMD5(md5, bytes);
    return md5.Final();
}
