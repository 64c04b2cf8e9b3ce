#pragma once
// ZoCore file helpers: an owning file handle, small whole-file operations, unique output file
// names and the temporary directory.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/com/types.h"
#include "host/core/zo_string.h"

namespace zo {

// An open C stream, closed at destruction. Paths are wide text (UTF-8 on disk).
class File {
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File() { Close(); }

    // fopen modes ("rb", "wb", ...); false when the file cannot be opened.
    bool Open(std::u16string_view path, const char* mode);
    void Close();
    bool IsOpen() const { return m_stream != nullptr; }
    std::size_t Read(void* buffer, std::size_t bytes);
    std::size_t Write(const void* data, std::size_t bytes);
    bool AtEnd() const;
    bool HasError() const;

    static bool Exists(std::u16string_view path);
    // Removes a file; false when it could not be removed (or did not exist).
    static bool Remove(std::u16string_view path);
    // Size in bytes, or -1 when the file cannot be examined.
    static std::int64_t Size(std::u16string_view path);
    // The whole content as bytes; false when the file cannot be read.
    static bool ReadAll(std::u16string_view path, std::string* bytes);
    static bool WriteAll(std::u16string_view path, std::string_view bytes);

  private:
    std::FILE* m_stream = nullptr;
};

// Makes a new, empty file directory/prefix<32 random hex digits>.extension and gives its path.
// The name carries 128 random bits and the file is created exclusively without following
// links, so instances and processes that share one directory never receive the same file.
// An extension without a leading "." gets one; an empty extension adds nothing.
// E_INVALIDARG when the prefix or extension holds a "/" (or the directory is empty),
// E_FAIL when no file could be created.
HRESULT GenerateFileName(std::u16string_view directory, std::u16string_view prefix,
                         std::u16string_view extension, String* path);

// The operating system's temporary directory.
class TolvOSDir {
  public:
    // $TMPDIR when set and not empty, else "/tmp"; without a trailing "/".
    static String GetTempDir();
};

}  // namespace zo
