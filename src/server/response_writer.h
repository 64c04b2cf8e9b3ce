#pragma once
// The in-memory byte stream of one response, over the host memory stream, and the write
// operations all document writers share.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/com/com.h"
#include "host/core/interfaces.h"
#include "host/core/narrow_format.h"
#include "util/byte_sink.h"

class ResponseWriter final : public ByteSink {
  public:
    // A new empty stream (null inside when the host stream could not be created).
    static ResponseWriter Create();
    explicit ResponseWriter(ComPtr<IMemoryStream> stream) : m_stream(std::move(stream)) {}

    bool IsValid() const { return static_cast<bool>(m_stream); }
    IMemoryStream* Stream() const { return m_stream.Get(); }

    // From now on, bytes that would make the stream longer than bytes are not written: the
    // stream is emptied, every further write fails and OverLimit() turns true. 0: no limit.
    void LimitSize(std::uint64_t bytes) {
        m_limit = bytes;
        m_unmeasured = 0;
    }
    bool OverLimit() const { return m_overLimit; }

    // Appends bytes; a failed write is ignored by the callers that write documents.
    HRESULT Write(const void* data, std::size_t count);
    HRESULT Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    void Append(std::string_view bytes) override { Write(bytes); }

    // Address and length of everything written so far (null and 0 for an empty stream).
    HRESULT GetContents(BYTE** data, std::uint64_t* length) const;
    std::string_view Contents() const;
    std::uint64_t Size() const { return Contents().size(); }
    // Cuts the stream back to length bytes.
    HRESULT Truncate(std::uint64_t length);
    // Copies everything into a new one-dimensional byte array; null when nothing was written.
    HRESULT CopyToByteArray(SAFEARRAY** bytes) const;
    // Appends a byte array's bytes and takes the array (*bytes becomes null), without copying
    // them when nothing was written before.
    HRESULT AppendOwned(SAFEARRAY** bytes);
    // Hands everything written over as a byte array without copying; the stream is empty
    // afterwards. Null when nothing was written.
    HRESULT DetachToByteArray(SAFEARRAY** bytes);

  private:
    // False, and the stream emptied, when count more bytes would pass the limit.
    bool Fits(std::uint64_t count);

    ComPtr<IMemoryStream> m_stream;
    // Bytes that may still be written before the stream's length is read again: at most
    // kUnmeasuredBytes, so bytes written to the stream directly push a document past the limit
    // by no more than that before a write notices.
    static constexpr std::uint64_t kUnmeasuredBytes = 64 * 1024;

    std::uint64_t m_limit = 0;  // 0: none
    std::uint64_t m_unmeasured = 0;
    bool m_overLimit = false;
};

// Formats one value (the usual printf conversions, under the numeric conventions in force) into
// a text of any length and writes its bytes.
template <class Value>
void WriteFormatted(ResponseWriter& writer, const char* format, Value value) {
    writer.Write(FormatNarrowText(format, value));
}

// Writes start, the wide text as UTF-8, and end.
void WriteElementStart(ResponseWriter& writer, const char* start, const OLECHAR* text,
                       const char* end);

// Nothing for a null or empty text; otherwise writes the start format and the end format, each
// formatted with argument, around the text as UTF-8.
template <class Argument>
void WriteOptionalElement(ResponseWriter& writer, const char* startFormat, const char* endFormat,
                          Argument argument, const OLECHAR* text) {
    if (text == nullptr || *text == 0) return;
    std::string start = FormatNarrowText(startFormat, argument);
    std::string end = FormatNarrowText(endFormat, argument);
    WriteElementStart(writer, start.c_str(), text, end.c_str());
}
