/*
 * Text put into the ostream goes through the nested buffer straight to the C stream, and the first
 * failure's errno is kept there. Flush and Close read that number back, and EndStandardStreams
 * turns it into the exit code.
 */
#include "cli/checked_stream.h"

#include <cerrno>
#include <cstring>

#include "cli/exit_code.h"
#include "cli/message_text.h"

CheckedStream::CheckedStream(std::FILE* file) : m_buffer(file), m_stream(&m_buffer) {}

int CheckedStream::Flush() {
    m_stream.flush();
    return m_buffer.Finish(false);
}

int CheckedStream::Close() {
    m_stream.flush();
    return m_buffer.Finish(true);
}

void CheckedStream::Buffer::Fail() {
    if (m_nError == 0) {
        // EIO stands in when a call failed but left errno at 0, since a stored 0 would read as
        // success.
        m_nError = errno != 0 ? errno : EIO;
    }
}

CheckedStream::Buffer::int_type CheckedStream::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CheckedStream::Buffer::xsputn(const char* text, std::streamsize count) {
    // After Close m_file no longer points to an open stream, so a late write reports 0 characters
    // taken.
    if (m_bClosed || count <= 0) {
        return 0;
    }
    errno = 0;
    const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(count), m_file);
    if (written != static_cast<std::size_t>(count)) {
        Fail();
    }
    return static_cast<std::streamsize>(written);
}

int CheckedStream::Buffer::sync() {
    if (m_bClosed) {
        return 0;
    }
    errno = 0;
    if (std::fflush(m_file) != 0) {
        Fail();
        return -1;
    }
    return 0;
}

int CheckedStream::Buffer::Finish(bool close) {
    if (m_bClosed) {
        return m_nError;
    }
    // Needed even after the caller's flush, which skips sync once a failed write has set the
    // ostream's badbit.
    sync();
    // An error the C library kept from a write it buffered, when no errno came with it.
    if (std::ferror(m_file) != 0) {
        Fail();
    }
    if (close) {
        errno = 0;
        if (std::fclose(m_file) != 0) {
            Fail();
        }
        // Set even when fclose fails, because the FILE may not be used again either way.
        m_bClosed = true;
    }
    return m_nError;
}

int EndStandardStreams(int code, CheckedStream& output, CheckedStream& errors) {
    const int outputError = output.Close();
    // EPIPE skips the message but still yields kExitFailure below.
    if (outputError != 0 && outputError != EPIPE) {
        errors.Stream() << kMessagePrefix
                        << "cannot write to standard output: " << std::strerror(outputError)
                        << "\n";
    }
    const int errorsError = errors.Flush();
    return outputError != 0 || errorsError != 0 ? kExitFailure : code;
}
