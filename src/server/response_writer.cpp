/*
 * Collects a response in a host memory stream and hands it over as a byte array, either copied or
 * detached. Write and AppendOwned ask Fits before they add bytes, which enforces the size limit
 * without measuring the stream each time. Once the limit is passed the stream is emptied, and
 * further bytes are refused for as long as a limit is set. Callers that ignore write results can
 * therefore check OverLimit at the end.
 */
#include "server/response_writer.h"

#include <algorithm>
#include <cstring>

#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "util/host_object.h"

// Needs a stream, which both callers check beforehand. It also books the bytes as used, so it must
// be called once per append.
bool ResponseWriter::Fits(std::uint64_t count) {
    if (m_limit == 0) return true;
    if (!m_overLimit && count <= m_unmeasured) {
        m_unmeasured -= count;
        return true;
    }
    // The stream's length is read again once the bytes allowed without a look are used up, so
    // a document of many small writes does not ask the stream for its length at each one.
    const std::uint64_t size = Size();
    // Testing count against the limit first keeps the unsigned subtraction from wrapping. With a
    // limit of 100000, a size of 90000 and a count of 4000, 90000 <= 96000 passes and 6000 bytes
    // remain unmeasured; with an empty stream the remainder of 96000 is capped at 65536.
    if (!m_overLimit && count <= m_limit && size <= m_limit - count) {
        m_unmeasured = std::min<std::uint64_t>(m_limit - count - size, kUnmeasuredBytes);
        return true;
    }
    m_overLimit = true;
    m_unmeasured = 0;
    // Later refused writes come through here again, which also removes bytes put into the stream
    // directly in between.
    m_stream->Truncate(0);
    return false;
}

HRESULT ResponseWriter::Write(const void* data, std::size_t count) {
    if (!m_stream) return E_POINTER;
    if (count == 0) return S_OK;
    if (!Fits(count)) return E_OUTOFMEMORY;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // The stream takes 32-bit counts; larger blocks go in pieces.
    while (count > 0) {
        ULONG piece = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
        ULONG written = 0;
        HRESULT hr = m_stream->Write(bytes, piece, &written);
        // Pieces written before the failure stay in the stream.
        if (FAILED(hr)) return hr;
        bytes += piece;
        count -= piece;
    }
    return S_OK;
}

HRESULT ResponseWriter::GetContents(BYTE** data, std::uint64_t* length) const {
    if (data == nullptr || length == nullptr) return E_POINTER;
    *data = nullptr;
    *length = 0;
    if (!m_stream) return E_POINTER;
    return m_stream->GetContents(data, length);
}

std::string_view ResponseWriter::Contents() const {
    BYTE* data = nullptr;
    std::uint64_t length = 0;
    // A failure and an empty stream look the same to callers: both give an empty view, and so a
    // Size() of 0.
    if (FAILED(GetContents(&data, &length)) || data == nullptr) return {};
    return std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
}

HRESULT ResponseWriter::Truncate(std::uint64_t length) {
    if (!m_stream) return E_POINTER;
    return m_stream->Truncate(length);
}

HRESULT ResponseWriter::CopyToByteArray(SAFEARRAY** bytes) const {
    if (bytes == nullptr) return E_POINTER;
    *bytes = nullptr;
    std::string_view contents = Contents();
    if (contents.empty()) return S_OK;
    // The array's element count is 32 bits wide; without this check the cast below would cut a
    // longer length short.
    if (contents.size() > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(contents.size()));
    if (array == nullptr) return E_OUTOFMEMORY;
    void* target = nullptr;
    if (FAILED(SafeArrayAccessData(array, &target))) {
        // The array has not been handed out yet, so it must be freed here.
        SafeArrayDestroy(array);
        return E_FAIL;
    }
    std::memcpy(target, contents.data(), contents.size());
    SafeArrayUnaccessData(array);
    *bytes = array;
    return S_OK;
}

HRESULT ResponseWriter::AppendOwned(SAFEARRAY** bytes) {
    if (bytes == nullptr) return E_POINTER;
    if (!m_stream) return E_POINTER;
    // The limit is checked before the stream takes the array, so a refused array still belongs to
    // the caller.
    if (*bytes != nullptr && !Fits(SafeArrayCount(*bytes))) return E_OUTOFMEMORY;
    return m_stream->AppendOwned(bytes);
}

HRESULT ResponseWriter::DetachToByteArray(SAFEARRAY** bytes) {
    if (bytes == nullptr) return E_POINTER;
    *bytes = nullptr;
    if (!m_stream) return E_POINTER;
    return m_stream->DetachContents(bytes);
}

void WriteElementStart(ResponseWriter& writer, const char* start, const OLECHAR* text,
                       const char* end) {
    if (start != nullptr) writer.Write(std::string_view(start));
    writer.Write(Utf16ToUtf8(text));
    if (end != nullptr) writer.Write(std::string_view(end));
}

ResponseWriter ResponseWriter::Create() {
    ComPtr<IMemoryStream> stream = CreateHostObject<IMemoryStream>(CLSID_MemoryStream);
    if (stream) stream->put_GrowBy(0);
    return ResponseWriter(std::move(stream));
}
