// The program's standard output and error as streams that remember their first failed
// write, so that output lost to a full disk or a closed pipe ends the run as trouble
// instead of passing for success.
#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>

// A stream over the C stream `file` (stdout or stderr). It adds no buffer of its own: every
// write goes to `file` at once, so that text mode and the order of the two streams stay as
// the C library keeps them.
class CheckedStream {
  public:
    explicit CheckedStream(std::FILE* file);
    CheckedStream(const CheckedStream&) = delete;
    CheckedStream& operator=(const CheckedStream&) = delete;

    std::ostream& Stream() { return m_stream; }

    // Flushes the C stream. Returns the error number (errno) of the first write or flush
    // that failed, or 0 when every byte so far was handed to the system.
    int Flush();

    // Flushes and closes the C stream; returns as Flush, a failed close included.
    int Close();

  private:
    class Buffer : public std::streambuf {
      public:
        explicit Buffer(std::FILE* file) : m_file(file) {}
        int Finish(bool close);

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

      private:
        // Remembers errno as the first failure unless one was remembered already.
        void Fail();

        std::FILE* m_file;
        int m_nError = 0;
        bool m_bClosed = false;
    };

    Buffer m_buffer;
    std::ostream m_stream;
};

// Ends the run whose exit code is `code` and whose streams are `output` and `errors`: closes
// both and, when `output` lost text, says so on `errors` in one line (nothing for a closed
// pipe, which a reader that has seen enough leaves behind, as a shell pipeline's head does).
// `errors` is flushed but stays open for what reports at the process's end (the runtime, a
// sanitizer). Returns `code`, or kExitFailure when either stream lost text.
int EndStandardStreams(int code, CheckedStream& output, CheckedStream& errors);
