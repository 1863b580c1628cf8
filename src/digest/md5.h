// CMD5: one streaming MD5 computation (RFC 1321), finished as 32 uppercase hex digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The digest text of a finished MD5 chaining value `state`: its 16 bytes, the low byte of
// each word first, as 32 uppercase hexadecimal digits. Every MD5 text of ours is made here.
std::wstring MD5Text(const std::uint32_t state[4]);

class CMD5 {
  public:
    // Starts a new computation.
    CMD5();
    virtual ~CMD5() = default;

    // Feeds `length` bytes; may be called any number of times, with any lengths.
    void Update(const unsigned char* input, unsigned int length);
    // Completes the computation and returns the digest as 32 uppercase hexadecimal digits.
    // Called once, as the last operation on the object.
    std::wstring Final();

  private:
    // Folds one 64-byte block into the state.
    void Transform(const unsigned char block[64]);

    unsigned char m_buffer[64];
    std::uint32_t m_count[2];
    std::uint32_t m_state[4];
};

// Feeds `bytes` of any size to `md5`: Update takes at most 4 GiB at once.
void UpdateMD5(CMD5& md5, std::string_view bytes);

// The MD5 of `bytes` as CMD5::Final gives it, for data of any size held in memory.
std::wstring GetBytesMD5(std::string_view bytes);
